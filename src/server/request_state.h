#pragma once
// What a connection needs only while it reads, serves or drains a request: the buffers, the
// parser, the chunked-body reader, the request context and the response's progress. A
// connection takes one from its queue's pool when a request begins and gives it back as soon
// as it goes idle, so an idle keep-alive connection holds none of this; the pooled states
// keep the capacity of their strings and tables, so a request on a warm queue allocates
// nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/http_context.h"
#include "server/buffer_pool.h"
#include "server/chunked_body_reader.h"
#include "server/kestrel_server_options.h"
#include "server/request_parser.h"
#include "server/response_head.h"

namespace Orvane::Server {

struct RequestState {
  explicit RequestState(const KestrelServerLimits& limits)
      : Parser(limits), Chunked(limits) {}

  // Ready for the next request; buffers given back, capacities kept.
  void Reset() noexcept;

  // Request side.
  PooledBlock ReadBlock;
  std::unique_ptr<char[]> LargeBuffer;  // for a head that does not fit a pooled block
  char* Buffer = nullptr;
  std::size_t Capacity = 0;
  std::size_t End = 0;
  std::size_t HeadLength = 0;
  std::size_t BodyPosition = 0;  // first byte not yet consumed as request body
  RequestParser Parser;
  ChunkedBodyReader Chunked;
  bool ChunkedBody = false;
  bool ContinueSent = false;
  std::int64_t BodyLeft = 0;
  std::int64_t BodyReceived = 0;
  Http::HttpContext Context;

  // Response side.
  std::string Head;
  PooledBlock WriteBlock;
  BodyFraming Framing = BodyFraming::None;
  bool KeepAlive = true;
  bool BodyEnded = false;
  bool WritePending = false;
  std::int64_t ResponseLeft = 0;
  std::size_t SegmentLength = 0;
  std::size_t LastSegment = 0;
  std::chrono::steady_clock::time_point WriteStart{};
  std::chrono::steady_clock::duration WriteTime{};
  std::int64_t BytesWritten = 0;
  char ChunkHeader[20] = {};
  std::size_t ChunkHeaderLength = 0;
  std::size_t Drained = 0;
};

// The states of one I/O queue, reused. Used only on the queue's thread, so it needs no lock.
class RequestStatePool {
 public:
  // `maxFree`: how many returned states are kept for reuse; further ones are freed.
  explicit RequestStatePool(std::size_t maxFree) : maxFree_(maxFree) {}

  // Every state of one queue serves connections of one server, with the same limits.
  RequestState* Take(const KestrelServerLimits& limits);
  void Give(RequestState* state) noexcept;

 private:
  std::size_t maxFree_;
  std::vector<std::unique_ptr<RequestState>> free_;
};

}  // namespace Orvane::Server
