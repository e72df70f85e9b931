#pragma once
// A chunked request body (RFC 7230, 4.1), consumed and counted but not kept.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Orvane::Server {

class ChunkedBodyReader {
 public:
  enum class Status { NeedMore, Done, Error };
  explicit ChunkedBodyReader(std::int64_t maxBodySize) : max_(maxBodySize) {}
  // Consumes from `data`; `consumed` says how many bytes were used. At Done, the bytes after
  // `consumed` belong to the next request. After Done or Error it consumes nothing more.
  Status Consume(std::string_view data, std::size_t& consumed);
  int ErrorStatus() const noexcept { return errorStatus_; }  // 400 or 413
  std::int64_t BodyBytes() const noexcept { return bodyBytes_; }
  void Reset() noexcept;

  // Longest chunk-size line (with its extensions) and longest trailer section accepted.
  static constexpr std::size_t kMaxSizeLine = 4096;
  static constexpr std::size_t kMaxTrailerSize = 32768;

 private:
  enum class State : unsigned char { Size, Extension, SizeLf, Data, DataCr, DataLf, TrailerStart, Trailer, TrailerLf, FinalLf, Done, Error };
  Status Fail(int status) noexcept;

  std::int64_t max_;
  std::int64_t bodyBytes_ = 0;
  std::uint64_t chunkSize_ = 0;
  std::uint64_t chunkLeft_ = 0;
  State state_ = State::Size;
  int errorStatus_ = 0;
  std::size_t lineBytes_ = 0;
  std::size_t trailerBytes_ = 0;
  bool sawDigit_ = false;
};

}  // namespace Orvane::Server
