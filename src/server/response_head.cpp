#include "server/response_head.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "core/errors.h"
#include "core/text.h"
#include "http/header_names.h"
#include "http/header_syntax.h"
#include "http/status_codes.h"

namespace Orvane::Server {

namespace {

namespace Names = Http::HeaderNames;
namespace Values = Http::HeaderValues;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kServerName = "Kestrel";

bool IsSafeValue(std::string_view value) noexcept {
  for (const char c : value) {
    if (!Http::IsSafeFieldValueChar(c)) {
      return false;
    }
  }
  return true;
}

std::int64_t ParseLength(std::string_view text) {
  std::int64_t value = -1;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || ptr != end || value < 0) {
    throw Core::InvalidOperationException("Invalid Content-Length: \"" + std::string(text) +
                                          "\". Value must be a positive integral number.");
  }
  return value;
}

std::string Field(std::string_view name, std::string_view value) {
  std::string field;
  field.append(name).append(": ").append(value).append(kCrLf);
  return field;
}

// The whole fields that the server adds as they are, each laid out once.
const std::string kLengthZeroField = Field(Names::ContentLength, "0");
const std::string kChunkedField = Field(Names::TransferEncoding, Values::Chunked);
const std::string kCloseField = Field(Names::Connection, Values::Close);
const std::string kKeepAliveField = Field(Names::Connection, Values::KeepAlive);
const std::string kServerField = Field(Names::Server, kServerName);

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  // One growth and plain copies: this runs for every field of every response.
  const std::size_t at = out.size();
  out.resize(at + name.size() + value.size() + 4);
  char* p = out.data() + at;
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = ':';
  *p++ = ' ';
  std::memcpy(p, value.data(), value.size());
  p += value.size();
  *p++ = '\r';
  *p = '\n';
}

}  // namespace

ResponseHeadResult ComposeResponseHead(std::string& out, const Http::HttpResponse& response,
                                       const RequestFacts& request, bool hasBody, std::string_view dateText,
                                       bool addServerHeader) {
  const int status = response.StatusCode;
  if (status < 100 || status > 999) {
    throw Core::InvalidOperationException("The status code " + std::to_string(status) + " is not valid.");
  }
  // Every name a token, every value visible ASCII, SP or HT (RFC 7230, 3.2): a CR or LF in a
  // value, a redirect target for instance, would otherwise split the response.
  for (const auto& field : response.Headers) {
    if (!Http::IsToken(field.Name)) {
      throw Core::InvalidOperationException("Invalid response header name: \"" + field.Name + "\".");
    }
    if (!IsSafeValue(field.Value)) {
      throw Core::InvalidOperationException("Invalid control character in the value of response header \"" +
                                            field.Name + "\".");
    }
  }

  const auto& headers = response.Headers;
  // The typed length stands for the body; a "Content-Length" field of the stage's own counts
  // only without it (two differing lengths would make the message invalid, RFC 7230, 3.3.2).
  const bool typedLength = response.ContentLength.has_value();
  if (typedLength && *response.ContentLength < 0) {
    throw Core::InvalidOperationException("Invalid Content-Length: " + std::to_string(*response.ContentLength) +
                                          ". Value must be a positive integral number.");
  }
  const bool hasLength = typedLength || headers.Contains(Names::ContentLength);
  const bool hasCoding = headers.Contains(Names::TransferEncoding);
  const std::string_view connection = headers.Get(Names::Connection);
  // RFC 7230, 3.3: no body for HEAD, 1xx, 204, 205 (RFC 7231, 6.3.6) and 304.
  const bool bodyAllowed = !request.IsHead && status >= 200 && status != 204 && status != 205 && status != 304;

  const bool responseSaysClose = Http::ListContainsToken(connection, Values::Close);

  ResponseHeadResult result;
  result.KeepAlive = request.KeepAlive && !responseSaysClose;
  if (hasLength) {
    result.ContentLength = typedLength ? *response.ContentLength : ParseLength(headers.Get(Names::ContentLength));
  }
  bool dropCoding = false;
  bool dropLength = typedLength;
  bool addLength = typedLength;
  bool addLengthZero = false;
  bool addChunked = false;
  if (!bodyAllowed) {
    result.Framing = BodyFraming::None;
  } else if (hasCoding && !request.Http10) {
    // RFC 7230, 3.3.2: a transfer coding overrides, and excludes, a Content-Length.
    dropLength = hasLength;
    addLength = false;
    result.ContentLength = -1;
    // RFC 7230, 3.3.3: a final coding other than chunked is delimited by the close.
    result.Framing = Core::EqualsIgnoreCase(Http::LastListToken(headers.Get(Names::TransferEncoding)), Values::Chunked)
                         ? BodyFraming::Chunked
                         : BodyFraming::UntilClose;
  } else if (hasCoding && !hasLength) {
    // RFC 7230, 3.3.1: no transfer coding towards an HTTP/1.0 client: its length frames the
    // body when there is one, else the body runs to the close.
    dropCoding = true;
    result.Framing = BodyFraming::UntilClose;
  } else if (hasLength) {
    dropCoding = hasCoding;
    result.Framing = result.ContentLength == 0 ? BodyFraming::None : BodyFraming::ContentLength;
  } else if (!hasBody) {
    addLengthZero = true;
    result.Framing = BodyFraming::None;
    result.ContentLength = 0;
  } else if (request.Http10) {
    result.Framing = BodyFraming::UntilClose;
  } else {
    addChunked = true;
    result.Framing = BodyFraming::Chunked;
  }
  if (result.Framing == BodyFraming::UntilClose) {
    result.KeepAlive = false;
  }

  // A response's own "Connection: keep-alive" cannot keep a connection that closes.
  const bool dropConnection = !result.KeepAlive && !connection.empty() && !responseSaysClose;

  out.append("HTTP/1.1 ");
  char code[4];
  std::to_chars(code, code + sizeof code, status);
  out.append(code, 3);
  out.push_back(' ');
  out.append(Http::ReasonPhrase(status));
  out.append(kCrLf);
  for (const auto& field : headers) {
    if ((dropCoding && Core::EqualsIgnoreCase(field.Name, Names::TransferEncoding)) ||
        (dropLength && Core::EqualsIgnoreCase(field.Name, Names::ContentLength)) ||
        (dropConnection && Core::EqualsIgnoreCase(field.Name, Names::Connection))) {
      continue;
    }
    AppendField(out, field.Name, field.Value);
  }
  if (addLength) {
    char digits[20];
    const auto written = std::to_chars(digits, digits + sizeof digits, result.ContentLength);
    AppendField(out, Names::ContentLength, std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
  }
  if (addLengthZero) {
    out.append(kLengthZeroField);
  }
  if (addChunked) {
    out.append(kChunkedField);
  }
  if (!result.KeepAlive) {
    if (!responseSaysClose) {
      out.append(kCloseField);
    }
  } else if (request.Http10 && !Http::ListContainsToken(connection, Values::KeepAlive)) {
    out.append(kKeepAliveField);
  }
  if (addServerHeader && !headers.Contains(Names::Server)) {
    out.append(kServerField);
  }
  if (!dateText.empty() && !headers.Contains(Names::Date)) {
    AppendField(out, Names::Date, dateText);
  }
  out.append(kCrLf);
  return result;
}

}  // namespace Orvane::Server
