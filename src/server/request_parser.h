#pragma once
// The HTTP/1.1 request head parser (RFC 7230): a pure, incremental state machine that does no
// I/O. It is given every byte received for the current request head so far, from its first
// byte; it resumes where it stopped and never rescans. The fields view the bytes given to the
// call that returned Complete, which the caller keeps in place until the request is done; the
// buffer may move between calls before that (the parser keeps offsets, not pointers).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_context.h"
#include "server/chunked_body_reader.h"
#include "server/kestrel_server_options.h"
#include "server/request_path.h"

namespace Orvane::Server {

enum class ParseResult { NeedMore, Complete, Error };

enum class TargetForm { Origin, Absolute, Authority, Asterisk };

struct RequestHead {
  std::string_view Method;
  std::string_view Target;   // as received
  std::string_view Version;  // "HTTP/1.1" or "HTTP/1.0"
  bool Http10 = false;
  TargetForm Form = TargetForm::Origin;
  std::string_view RawPath;  // path part of the target, still escaped ("/" for "*" and authority form)
  std::string_view Query;    // from the "?" on, exactly as received; empty when none
  std::int64_t ContentLength = -1;
  bool Chunked = false;
  bool KeepAlive = true;  // after the request's own Connection header and version
  bool ExpectContinue = false;
};

class RequestParser {
 public:
  explicit RequestParser(const KestrelServerLimits& limits) : limits_(&limits) {}

  // `data`: every byte of this request head received so far, from its first byte; it only
  // grows between calls. After Complete or Error further calls return the same result.
  ParseResult Parse(std::string_view data);
  // Ready for the next request; keeps the capacity of its vectors.
  void Reset() noexcept;

  // Valid when Parse returned Complete.
  const RequestHead& Head() const noexcept { return head_; }
  const Http::RequestHeaders& Headers() const noexcept { return headers_; }
  std::size_t HeadLength() const noexcept { return headLength_; }  // bytes up to and including the blank line

  // Valid when Parse returned Error: 400, 405, 411, 413, 414, 431, 501 or 505.
  int ErrorStatus() const noexcept { return errorStatus_; }
  // For a 405: the method that the target form requires ("OPTIONS" or "CONNECT").
  std::string_view AllowedMethod() const noexcept { return allowed_; }

 private:
  enum class State : unsigned char { RequestLine, Headers, Complete, Error };
  struct Piece {
    std::size_t Offset = 0;
    std::size_t Length = 0;
  };
  struct FieldPieces {
    Piece Name;
    Piece Value;
  };

  ParseResult Fail(int status, std::string_view allowed = {}) noexcept;
  bool ParseRequestLine(std::string_view data, std::size_t begin, std::size_t end);
  bool ParseTarget(std::string_view data, std::size_t begin, std::size_t end, std::string_view method);
  bool ParseHeaderLine(std::string_view data, std::size_t begin, std::size_t end);
  ParseResult Finish(std::string_view data);

  const KestrelServerLimits* limits_;
  RequestHead head_;
  Http::RequestHeaders headers_;
  int errorStatus_ = 0;
  std::string_view allowed_;

  // Scan state. Offsets count from the first byte of the head.
  State state_ = State::RequestLine;
  std::size_t position_ = 0;      // where the search for the next LF resumes
  std::size_t lineStart_ = 0;     // first byte of the line being read
  std::size_t headersStart_ = 0;  // first byte of the header block
  std::size_t headLength_ = 0;
  Piece method_, target_, version_, rawPath_, query_;
  bool rootPath_ = false;  // RawPath is "/" rather than a piece of the target
  std::vector<FieldPieces> fields_;

  // What the header lines said so far.
  std::size_t hostCount_ = 0;
  Piece host_;
  std::size_t contentLengthCount_ = 0;
  std::int64_t contentLength_ = -1;
  bool transferEncoding_ = false;
  bool finalCodingChunked_ = false;
  bool chunkedNotFinal_ = false;
  bool otherCoding_ = false;  // a transfer coding other than chunked
  bool connectionClose_ = false;
  bool connectionKeepAlive_ = false;
  bool expectContinue_ = false;
};

// Whether `text` is a Host header value or an authority: host [":" port], where host is a
// reg-name, an IPv4 address or a bracketed IPv6 address (RFC 3986, 3.2.2) and port one or
// more digits. `requirePort` for the authority form of CONNECT (RFC 7230, 5.3.3).
bool IsValidHostAndPort(std::string_view text, bool requirePort) noexcept;

}  // namespace Orvane::Server
