/*
 * Turns the bytes of a request head into a RequestHead and its headers, or into an error status.
 * Parse finds one line at a time: the first goes to ParseRequestLine, which goes on to
 * ParseTarget, the following ones to ParseHeaderLine, and the blank line leads to Finish. The line
 * methods record offsets and flags, because the buffer may still move; Finish applies the rules
 * that depend on several headers and only then makes the views. Refusals go through Fail, and
 * Reset must run before the next request is parsed.
 */
#include "server/request_parser.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "http/header_names.h"
#include "http/header_syntax.h"
#include "http/ip_literal.h"
#include "http/status_codes.h"

namespace Orvane::Server {

namespace {

namespace Names = Http::HeaderNames;
namespace Values = Http::HeaderValues;
namespace Codes = Http::StatusCodes;

// RawPath may view this constant instead of the request's bytes, so it needs static storage.
constexpr std::string_view kRootPath = "/";
constexpr std::string_view kOptions = "OPTIONS";
constexpr std::string_view kConnect = "CONNECT";

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool IsAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsHexDigit(char c) noexcept { return Http::HexDigitValue(c) >= 0; }
// Plain char may be signed: without the cast a byte such as 0xC3 could be negative and fail the
// `>= 0x21` test for path bytes.
constexpr unsigned char Byte(char c) noexcept { return static_cast<unsigned char>(c); }

// RFC 3986, 3.2.2: reg-name = *( unreserved / pct-encoded / sub-delims ); IPv4 is a reg-name.
bool IsRegName(std::string_view host) noexcept {
  // An empty host passes this loop, so the caller tests for it separately.
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (IsAlpha(c) || IsDigit(c)) {
      continue;
    }
    switch (c) {
      case '-':
      case '.':
      case '_':
      case '~':  // unreserved
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':  // sub-delims
      case '+':
      case ',':
      case ';':
      case '=':
        continue;
      case '%':
        // Both hex digits must lie inside the host: in "a%4" the "%" is at 1, and 1 + 2 is not
        // below the size 3, so it is refused. Skipping two here and one in the loop header passes
        // the whole triplet.
        if (i + 2 < host.size() && IsHexDigit(host[i + 1]) && IsHexDigit(host[i + 2])) {
          i += 2;
          continue;
        }
        return false;
      default:
        return false;
    }
  }
  return true;
}

bool IsPort(std::string_view text) noexcept {
  // The loop below would accept an empty text, so "host:" has to be refused here.
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    if (!IsDigit(c)) {
      return false;
    }
  }
  return true;
}

// RFC 7230, 3.3.2: Content-Length = 1*DIGIT; no sign, no blanks, within int64.
bool ParseContentLength(std::string_view text, std::int64_t& value) noexcept { return Http::ParseDecimal(text, value); }

// RFC 7230, 2.6: HTTP-version = "HTTP/" DIGIT "." DIGIT (case-sensitive).
bool IsWellFormedVersion(std::string_view v) noexcept {
  // The size is tested first, which keeps the fixed indexes in range and refuses "HTTP/1.10" with
  // its nine characters.
  return v.size() == 8 && v.substr(0, 5) == "HTTP/" && IsDigit(v[5]) && v[6] == '.' && IsDigit(v[7]);
}

// RFC 3986, 3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool IsScheme(std::string_view text) noexcept {
  if (text.empty() || !IsAlpha(text.front())) {
    return false;
  }
  for (const char c : text) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

}  // namespace

// A bracketed address is split at the "]" because it contains colons itself; any other host ends
// at the first colon. An IPv6 address without brackets, such as "::1", therefore leaves an empty
// host and is refused, and "a:b:80" fails because "b:80" is not all digits.
bool IsValidHostAndPort(std::string_view text, bool requirePort) noexcept {
  std::string_view host = text;
  std::string_view port;
  bool hasPort = false;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || !Http::IsIpv6Address(text.substr(1, close - 1))) {
      return false;
    }
    // Only a colon may follow the bracket: "[::1]80" is refused here, "[::1]" has no port, and
    // "[::1]:" has an empty one that IsPort refuses.
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return false;
      }
      hasPort = true;
      port = rest.substr(1);
    }
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty() || !IsRegName(host)) {
      return false;
    }
  }
  if (hasPort) {
    return IsPort(port);
  }
  return !requirePort;
}

// The Error state makes later Parse calls repeat the result until Reset. `allowed` is kept as a
// view, so callers must pass text that outlives the call, as the method constants do.
ParseResult RequestParser::Fail(int status, std::string_view allowed) noexcept {
  state_ = State::Error;
  errorStatus_ = status;
  allowed_ = allowed;
  return ParseResult::Error;
}

// Everything gathered from the last head has to go, since the next one counts its offsets from 0
// again. A hostCount_ left at 1, for example, would make the next request's only Host the second
// one and end in a 400. A new member that ParseHeaderLine sets needs its line here too.
void RequestParser::Reset() noexcept {
  head_ = RequestHead{};
  headers_.Clear();
  errorStatus_ = 0;
  allowed_ = {};
  state_ = State::RequestLine;
  position_ = 0;
  lineStart_ = 0;
  headersStart_ = 0;
  headLength_ = 0;
  method_ = target_ = version_ = rawPath_ = query_ = Piece{};
  rootPath_ = false;
  fields_.clear();
  hostCount_ = 0;
  host_ = Piece{};
  contentLengthCount_ = 0;
  contentLength_ = -1;
  transferEncoding_ = false;
  finalCodingChunked_ = false;
  chunkedNotFinal_ = false;
  otherCoding_ = false;
  connectionClose_ = false;
  connectionKeepAlive_ = false;
  expectContinue_ = false;
}

ParseResult RequestParser::Parse(std::string_view data) {
  if (state_ == State::Complete) {
    return ParseResult::Complete;
  }
  if (state_ == State::Error) {
    return ParseResult::Error;
  }
  // Taken anew in each call, because the buffer may have moved since the last one.
  const char* base = data.data();
  while (true) {
    // The size test also keeps memchr from being called on empty data, whose pointer may be null.
    const void* found =
        position_ < data.size() ? std::memchr(base + position_, '\n', data.size() - position_) : nullptr;
    if (found == nullptr) {
      // The line is still open: it can only grow, so a limit already passed is final.
      position_ = std::max(position_, data.size());
      // A size equal to the limit still passes, here and for finished lines below. The request
      // line is measured by itself, the headers as one block from headersStart_.
      if (state_ == State::RequestLine) {
        if (data.size() - lineStart_ > limits_->MaxRequestLineSize) {
          return Fail(Codes::Status414UriTooLong);
        }
      } else if (data.size() - headersStart_ > limits_->MaxRequestHeadersTotalSize) {
        return Fail(Codes::Status431RequestHeaderFieldsTooLarge);
      }
      return ParseResult::NeedMore;
    }
    // For "GET / HTTP/1.1" at offset 0, the CR is at 14, lf is 15 and lineEnd 16; the line methods
    // get the range 0 to 14, without CR LF.
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    const std::size_t lineEnd = lf + 1;
    position_ = lineEnd;
    if (state_ == State::RequestLine) {
      if (lineEnd - lineStart_ > limits_->MaxRequestLineSize) {
        return Fail(Codes::Status414UriTooLong);
      }
      // Only CR LF ends a line; a bare LF is refused rather than guessed at (RFC 7230, 3.5).
      if (lf == lineStart_ || base[lf - 1] != '\r') {
        return Fail(Codes::Status400BadRequest);
      }
      if (lf - 1 == lineStart_) {
        // RFC 7230, 3.5: an empty line before the request line is ignored; a few bytes' worth.
        if (lineEnd > limits_->MaxRequestLineSize) {
          return Fail(Codes::Status400BadRequest);
        }
        // The check above uses the offset from the first byte, so all skipped empty lines share
        // one allowance, while the request line's own size counts from here. The skipped bytes
        // remain part of headLength_.
        lineStart_ = lineEnd;
        continue;
      }
      if (!ParseRequestLine(data, lineStart_, lf - 1)) {
        return ParseResult::Error;
      }
      state_ = State::Headers;
      // The header block starts behind the request line, whose bytes do not count towards the
      // header limit.
      lineStart_ = headersStart_ = lineEnd;
      continue;
    }
    // Tested before the blank line is recognised, so the closing CR LF counts towards the total as
    // well.
    if (lineEnd - headersStart_ > limits_->MaxRequestHeadersTotalSize) {
      return Fail(Codes::Status431RequestHeaderFieldsTooLarge);
    }
    // The first test keeps lf - 1 within this line: a lone LF has no byte of its own line before
    // it.
    if (lf == lineStart_ || base[lf - 1] != '\r') {
      return Fail(Codes::Status400BadRequest);
    }
    if (lf - 1 == lineStart_) {
      // Includes the blank line, so the body or the next request begins at this offset.
      headLength_ = lineEnd;
      return Finish(data);
    }
    if (!ParseHeaderLine(data, lineStart_, lf - 1)) {
      return ParseResult::Error;
    }
    lineStart_ = lineEnd;
  }
}

// RFC 7230, 3.1.1: request-line = method SP request-target SP HTTP-version.
bool RequestParser::ParseRequestLine(std::string_view data, std::size_t begin, std::size_t end) {
  const std::string_view line = data.substr(begin, end - begin);
  const std::size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos || !Http::IsToken(line.substr(0, sp1))) {
    Fail(Codes::Status400BadRequest);
    return false;
  }
  const std::size_t sp2 = line.find(' ', sp1 + 1);
  // The second test refuses an empty target, which ParseTarget relies on when it reads the first
  // character.
  if (sp2 == std::string_view::npos || sp2 == sp1 + 1) {
    Fail(Codes::Status400BadRequest);
    return false;
  }
  // Everything after the second space counts as the version, so a third space in the line makes
  // the version malformed.
  const std::string_view version = line.substr(sp2 + 1);
  method_ = {begin, sp1};
  target_ = {begin + sp1 + 1, sp2 - sp1 - 1};
  version_ = {begin + sp2 + 1, version.size()};

  // Target bytes: the path visible ASCII or above 0x7F; the query anything but NUL, CR, LF.
  const std::string_view target = data.substr(target_.Offset, target_.Length);
  // Without a "?" this is npos, the largest value, so the whole target is held to the stricter
  // path rule.
  const std::size_t question = target.find('?');
  for (std::size_t i = 0; i < target.size(); ++i) {
    const unsigned char c = Byte(target[i]);
    const bool ok = i < question ? (c >= 0x21 && c != 0x7F) : (c != 0 && c != '\r' && c != '\n');
    if (!ok) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
  }
  // Form comes before support: "HTTP/2" is malformed and gets 400, while "HTTP/2.0" is well formed
  // and gets 505 below.
  if (!IsWellFormedVersion(version)) {
    Fail(Codes::Status400BadRequest);
    return false;
  }
  if (version == "HTTP/1.1") {
    head_.Http10 = false;
  } else if (version == "HTTP/1.0") {
    head_.Http10 = true;
  } else {
    Fail(Codes::Status505HttpVersionNotSupported);
    return false;
  }
  return ParseTarget(data, target_.Offset, target_.Offset + target_.Length, line.substr(0, sp1));
}

// RFC 7230, 5.3: the four forms of request-target and the methods that may use them.
bool RequestParser::ParseTarget(std::string_view data, std::size_t begin, std::size_t end, std::string_view method) {
  const std::string_view target = data.substr(begin, end - begin);
  // Methods are case-sensitive, so "connect" is treated as some other method.
  const bool connect = method == kConnect;
  const auto splitPathAndQuery = [&](std::size_t pathBegin) {
    const std::size_t question = data.substr(0, end).find('?', pathBegin);
    const std::size_t pathEnd = question == std::string_view::npos ? end : question;
    rawPath_ = {pathBegin, pathEnd - pathBegin};
    query_ = {pathEnd, end - pathEnd};
    rootPath_ = rawPath_.Length == 0;
  };

  if (target.front() == '/') {
    if (connect) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
    head_.Form = TargetForm::Origin;
    splitPathAndQuery(begin);
    return true;
  }
  if (target == "*") {
    if (connect) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
    if (method != kOptions) {
      Fail(Codes::Status405MethodNotAllowed, kOptions);
      return false;
    }
    head_.Form = TargetForm::Asterisk;
    rootPath_ = true;
    return true;
  }
  const std::size_t schemeEnd = target.find("://");
  if (schemeEnd != std::string_view::npos && IsScheme(target.substr(0, schemeEnd))) {
    const std::string_view scheme = target.substr(0, schemeEnd);
    if (connect || !(Core::EqualsIgnoreCase(scheme, "http") || Core::EqualsIgnoreCase(scheme, "https"))) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
    const std::size_t authorityBegin = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(target.find_first_of("/?", authorityBegin), target.size());
    const std::string_view authority = target.substr(authorityBegin, authorityEnd - authorityBegin);
    // User information is refused as well, since "@" is no reg-name character and no digit of a
    // port.
    if (authority.empty() || !IsValidHostAndPort(authority, false)) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
    head_.Form = TargetForm::Absolute;
    splitPathAndQuery(begin + authorityEnd);
    return true;
  }
  // The port is required here: "example.com:443" is authority form and gets 405 for methods other
  // than CONNECT, while a bare "example.com" gets 400 even with CONNECT.
  if (IsValidHostAndPort(target, true)) {
    if (!connect) {
      Fail(Codes::Status405MethodNotAllowed, kConnect);
      return false;
    }
    head_.Form = TargetForm::Authority;
    rootPath_ = true;
    return true;
  }
  Fail(Codes::Status400BadRequest);
  return false;
}

// RFC 7230, 3.2: header-field = field-name ":" OWS field-value OWS.
bool RequestParser::ParseHeaderLine(std::string_view data, std::size_t begin, std::size_t end) {
  const std::string_view line = data.substr(begin, end - begin);
  // A line that starts with whitespace is obs-fold (RFC 7230, 3.2.4), or whitespace before
  // the first field (3.): both refused.
  const std::size_t colon = line.find(':');
  // The name must be a token right up to the colon, so a blank before it, as in "Host :", is
  // refused instead of trimmed.
  if (colon == std::string_view::npos || !Http::IsToken(line.substr(0, colon))) {
    Fail(Codes::Status400BadRequest);
    return false;
  }
  std::size_t valueBegin = colon + 1;
  std::size_t valueEnd = line.size();
  for (std::size_t i = valueBegin; i < valueEnd; ++i) {
    if (!Http::IsReceivedFieldValueChar(line[i])) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
  }
  // The bounds cannot cross: for a value of blanks only, the first loop stops at valueEnd, the
  // second does nothing, and the value is empty.
  while (valueBegin < valueEnd && Http::IsOws(line[valueBegin])) {
    ++valueBegin;
  }
  while (valueEnd > valueBegin && Http::IsOws(line[valueEnd - 1])) {
    --valueEnd;
  }
  // Checked before the append, so exactly MaxRequestHeaderCount fields are accepted and the next
  // one is refused.
  if (fields_.size() >= limits_->MaxRequestHeaderCount) {
    Fail(Codes::Status431RequestHeaderFieldsTooLarge);
    return false;
  }
  // Positions within the line are shifted by `begin`, so that they count from the first byte of
  // the head like the other pieces.
  const Piece value{begin + valueBegin, valueEnd - valueBegin};
  fields_.push_back({Piece{begin, colon}, value});

  const std::string_view name = line.substr(0, colon);
  const std::string_view text = line.substr(valueBegin, valueEnd - valueBegin);
  if (Core::EqualsIgnoreCase(name, Names::Host)) {
    // Only the first Host is remembered; a second one raises the count, and Finish refuses the
    // request for it.
    if (hostCount_++ == 0) {
      host_ = value;
    }
  } else if (Core::EqualsIgnoreCase(name, Names::ContentLength)) {
    // RFC 7230, 3.3.2: several fields, even equal ones, are refused rather than merged.
    if (++contentLengthCount_ > 1 || !ParseContentLength(text, contentLength_)) {
      Fail(Codes::Status400BadRequest);
      return false;
    }
  } else if (Core::EqualsIgnoreCase(name, Names::TransferEncoding)) {
    // RFC 7230, 3.3.1: the codings of all fields in order; "chunked" only once, and last.
    transferEncoding_ = true;
    // The flags carry over from one field to the next, so "gzip" and "chunked" in two fields act
    // like "gzip, chunked": otherCoding_ and finalCodingChunked_ end up set, and Finish answers
    // 501. "chunked, gzip" sets chunkedNotFinal_ and gets 400, as does "chunked, chunked".
    Http::ForEachListToken(text, [&](std::string_view coding) {
      if (finalCodingChunked_) {
        chunkedNotFinal_ = true;
      }
      finalCodingChunked_ = Core::EqualsIgnoreCase(coding, Values::Chunked);
      otherCoding_ = otherCoding_ || !finalCodingChunked_;
    });
  } else if (Core::EqualsIgnoreCase(name, Names::Connection)) {
    // Options add up over all Connection fields. Both flags may be set; Finish lets close win.
    Http::ForEachListToken(text, [&](std::string_view option) {
      connectionClose_ = connectionClose_ || Core::EqualsIgnoreCase(option, Values::Close);
      connectionKeepAlive_ = connectionKeepAlive_ || Core::EqualsIgnoreCase(option, Values::KeepAlive);
    });
  } else if (Core::EqualsIgnoreCase(name, Names::Expect)) {
    // The value is compared as a whole, not as a list, and any other expectation is passed over
    // without an error.
    expectContinue_ = expectContinue_ || Core::EqualsIgnoreCase(text, Values::Continue100);
  }
  return true;
}

ParseResult RequestParser::Finish(std::string_view data) {
  const auto view = [&](Piece piece) { return data.substr(piece.Offset, piece.Length); };
  const std::string_view method = view(method_);

  // RFC 7230, 5.4: HTTP/1.1 needs exactly one Host; never more than one; a valid value
  // (empty is allowed for a target without authority).
  if ((hostCount_ == 0 && !head_.Http10) || hostCount_ > 1) {
    return Fail(Codes::Status400BadRequest);
  }
  if (hostCount_ == 1) {
    const std::string_view host = view(host_);
    if (!host.empty() && !IsValidHostAndPort(host, false)) {
      return Fail(Codes::Status400BadRequest);
    }
  }
  if (transferEncoding_) {
    // RFC 7230, 3.3.3: both framings at once is a smuggling attempt; a final coding other
    // than chunked cannot be delimited; HTTP/1.0 has no transfer codings (3.3.1).
    if (contentLengthCount_ != 0 || head_.Http10 || !finalCodingChunked_ || chunkedNotFinal_) {
      return Fail(Codes::Status400BadRequest);
    }
    // RFC 9112, 6.1: chunked comes last, so the body can be delimited, but the coding before
    // it is one this server does not decode.
    if (otherCoding_) {
      return Fail(Codes::Status501NotImplemented);
    }
  }
  // Applies to a declared length only; a chunked body's size is not known from the head.
  if (contentLengthCount_ != 0 && contentLength_ > limits_->MaxRequestBodySize) {
    return Fail(Codes::Status413PayloadTooLarge);
  }
  // Other methods without either framing header go through as requests without a body: their
  // ContentLength is -1, for which RequestBodyDrain::Begin returns false.
  if (contentLengthCount_ == 0 && !transferEncoding_ && (method == "POST" || method == "PUT")) {
    return Fail(Codes::Status411LengthRequired);
  }

  head_.Method = method;
  head_.Target = view(target_);
  head_.Version = view(version_);
  head_.RawPath = rootPath_ ? kRootPath : view(rawPath_);
  head_.Query = view(query_);
  // -1 keeps a missing Content-Length apart from an explicit 0.
  head_.ContentLength = contentLengthCount_ != 0 ? contentLength_ : -1;
  // The checks above let only a single, final chunked coding through, so the presence of
  // Transfer-Encoding is enough here.
  head_.Chunked = transferEncoding_;
  // HTTP/1.1 stays open unless close is given, HTTP/1.0 closes unless keep-alive is given; with
  // both options the connection closes in either version.
  head_.KeepAlive = head_.Http10 ? (connectionKeepAlive_ && !connectionClose_) : !connectionClose_;
  // RFC 7231, 5.1.1: an HTTP/1.0 request's 100-continue is ignored.
  head_.ExpectContinue = expectContinue_ && !head_.Http10;
  headers_.Clear();
  // Fields are added in the order received, repeated names and the framing headers included.
  for (const FieldPieces& field : fields_) {
    headers_.Add(view(field.Name), view(field.Value));
  }
  state_ = State::Complete;
  return ParseResult::Complete;
}

}  // namespace Orvane::Server
