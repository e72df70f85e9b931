#pragma once
// A chunked request body (RFC 7230, 4.1), consumed and counted but not kept.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/kestrel_server_options.h"

namespace Orvane::Server {

class ChunkedBodyReader {
 public:
  enum class Status { NeedMore, Done, Error };
  // The body limit, and for the trailer section the limits of the header block: at most
  // MaxRequestHeaderCount fields in at most MaxRequestHeadersTotalSize bytes.
  explicit ChunkedBodyReader(const KestrelServerLimits& limits)
      : maxBody_(limits.MaxRequestBodySize),
        maxTrailerFields_(limits.MaxRequestHeaderCount),
        maxTrailerBytes_(limits.MaxRequestHeadersTotalSize) {}
  // Consumes from `data`; `consumed` says how many bytes were used. At Done, the bytes after
  // `consumed` belong to the next request. After Done or Error it consumes nothing more.
  Status Consume(std::string_view data, std::size_t& consumed);
  int ErrorStatus() const noexcept { return errorStatus_; }  // 400 or 413
  std::int64_t BodyBytes() const noexcept { return bodyBytes_; }
  void Reset() noexcept;

  // Longest chunk-size line (with its extensions) accepted.
  static constexpr std::size_t kMaxSizeLine = 4096;

 private:
  enum class State : unsigned char {
    Size,           // chunk-size
    SizeBlank,      // BWS after the size: only ";" may follow
    ExtBeforeName,  // after ";"
    ExtName,
    ExtAfterName,    // BWS after the name: "=" or ";"
    ExtBeforeValue,  // after "="
    ExtValue,        // token
    ExtQuoted,       // quoted-string
    ExtQuotedPair,   // after "\" in a quoted-string
    ExtAfterQuoted,  // after the closing quote: ";", a blank or the line end
    ExtAfterValue,   // BWS after the value: only ";" may follow
    SizeLf,
    Data,
    DataCr,
    DataLf,
    TrailerStart,  // a field line or the final CR LF
    TrailerName,
    TrailerValue,
    TrailerLf,
    FinalLf,
    Done,
    Error
  };
  Status Fail(int status) noexcept;
  bool SizeLineByte(char c) noexcept;
  bool TrailerByte(char c) noexcept;

  std::int64_t maxBody_;
  std::size_t maxTrailerFields_;
  std::size_t maxTrailerBytes_;
  std::int64_t bodyBytes_ = 0;
  std::uint64_t chunkSize_ = 0;
  std::uint64_t chunkLeft_ = 0;
  State state_ = State::Size;
  int errorStatus_ = 0;
  std::size_t lineBytes_ = 0;
  std::size_t trailerBytes_ = 0;
  std::size_t trailerFields_ = 0;
  bool sawDigit_ = false;
};

}  // namespace Orvane::Server
