#pragma once
// One response on the wire: the head, then the body in the pieces that its source yields,
// framed as the head announced (chunked, cut at the announced length, or nothing at all for
// HEAD, 204, 205 and 304). It does no I/O: it only lays out what the connection writes, as a
// short sequence of buffers, so that the head and the first body segment go out in one write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/asio_includes.h"

#include "http/http_context.h"
#include "server/response_head.h"

namespace Orvane::Server {

// The buffers of one write, in order. They view the writer and the segment it was given.
struct WriteBuffers {
  static constexpr std::size_t kMax = 4;  // head, chunk header, segment, CR LF
  std::array<asio::const_buffer, kMax> Buffers{};
  std::size_t Count = 0;

  std::size_t Bytes() const noexcept;
};

class ResponseWriter {
 public:
  enum class Next {
    Write,     // write the buffers; more may follow
    Done,      // the body has ended and nothing more is to be written
    TooShort,  // the source ended before the announced length: the response cannot be completed
  };

  // Lays out the head of `response` for `request`. `hasBody`: the response has a body source;
  // `firstSegment`: the bytes that its first read gave (0: the body is empty, or it was not
  // read). Throws InvalidOperationException when the response cannot be sent as the stages
  // left it (a header that would split it, an invalid length, a body shorter than its
  // announced length from the start); nothing is laid out then and a 500 can still be sent.
  void Begin(const Http::HttpResponse& response, const RequestFacts& request, bool hasBody, std::size_t firstSegment,
             std::string_view dateText, bool addServerHeader);

  // The head with as much of the first segment as the framing lets through.
  WriteBuffers First(const std::byte* segment);
  // After a further read of `count` bytes at `segment` (0: the source has ended).
  Next Following(const std::byte* segment, std::size_t count, WriteBuffers& out);

  // Nothing more follows what was laid out last.
  bool Ended() const noexcept { return ended_; }
  // The connection can serve another request after this response.
  bool KeepAlive() const noexcept { return keepAlive_; }
  // The last segment laid out held more than the announced length and was cut.
  bool Overran() const noexcept { return overran_; }
  BodyFraming Framing() const noexcept { return framing_; }

  void Reset() noexcept;

 private:
  // The part of `count` bytes that the framing lets through; ends the body at its length.
  std::size_t Admit(std::size_t count) noexcept;
  void AddSegment(WriteBuffers& out, const std::byte* segment, std::size_t count);

  std::string head_;  // keeps its capacity from response to response
  BodyFraming framing_ = BodyFraming::None;
  bool keepAlive_ = true;
  bool ended_ = false;
  bool overran_ = false;
  std::int64_t left_ = 0;  // of the announced length
  std::size_t firstSegment_ = 0;
  char chunkHeader_[20] = {};
};

}  // namespace Orvane::Server
