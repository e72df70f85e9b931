#pragma once
// The HTTP/1.1 request head parser (RFC 7230): a pure, incremental state machine that does no
// I/O. It is given every byte received for the current request head so far, from its first
// byte; it resumes where it stopped and never rescans. Fields view the given bytes, which the
// caller keeps in place until the request is done.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/http_context.h"
#include "server/kestrel_server_options.h"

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
  bool KeepAlive = true;     // after the request's own Connection header and version
  bool ExpectContinue = false;
};

class RequestParser {
 public:
  explicit RequestParser(const KestrelServerLimits& limits) : limits_(&limits) {}

  ParseResult Parse(std::string_view data);
  void Reset();

  // Valid when Parse returned Complete.
  const RequestHead& Head() const noexcept { return head_; }
  const Http::RequestHeaders& Headers() const noexcept { return headers_; }
  std::size_t HeadLength() const noexcept;  // bytes up to and including the blank line

  // Valid when Parse returned Error: 400, 405, 411, 413, 414, 431 or 505.
  int ErrorStatus() const noexcept { return errorStatus_; }
  // For a 405: the method that the target form requires ("OPTIONS" or "CONNECT").
  std::string_view AllowedMethod() const noexcept { return allowed_; }

 private:
  const KestrelServerLimits* limits_;
  RequestHead head_;
  Http::RequestHeaders headers_;
  int errorStatus_ = 0;
  std::string_view allowed_;
  // Scan state, private to the implementation.
  int state_ = 0;
  std::size_t position_ = 0;
  std::size_t lineStart_ = 0;
  std::size_t headerBytes_ = 0;
  std::size_t hostCount_ = 0;
};

// The path that the pipeline sees, from the escaped path of an origin-form target: every "%"
// escape decoded and read as UTF-8 except "%2F"/"%2f", which stay as written; then "." and
// ".." segments between "/" removed (RFC 3986, 5.2.4). False for a path the server rejects.
bool DecodeRequestPath(std::string_view rawPath, std::string& out);

// A chunked request body (RFC 7230, 4.1), consumed and counted but not kept.
class ChunkedBodyReader {
 public:
  enum class Status { NeedMore, Done, Error };
  explicit ChunkedBodyReader(std::int64_t maxBodySize) : max_(maxBodySize) {}
  // Consumes from `data`; `consumed` says how many bytes were used.
  Status Consume(std::string_view data, std::size_t& consumed);
  int ErrorStatus() const noexcept { return errorStatus_; }  // 400 or 413
  std::int64_t BodyBytes() const noexcept { return bodyBytes_; }
  void Reset() noexcept;

 private:
  std::int64_t max_;
  std::int64_t bodyBytes_ = 0;
  std::uint64_t chunkLeft_ = 0;
  int state_ = 0;
  int errorStatus_ = 0;
  std::size_t lineBytes_ = 0;
};

}  // namespace Orvane::Server
