#pragma once
// What a connection needs only while it reads, serves or drains a request, in named parts:
// the input buffer, the head parser, the body drain, the request context, the response
// writer and the output's progress. A connection takes one from its queue's pool when a
// request begins and gives it back as soon as it goes idle, so an idle keep-alive connection
// holds none of this; the pooled states keep the capacity of their strings and tables, so a
// request on a warm queue allocates nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "http/http_context.h"
#include "server/body_read_landing.h"
#include "server/buffer_pool.h"
#include "server/kestrel_server_options.h"
#include "server/request_body_drain.h"
#include "server/request_parser.h"
#include "server/response_writer.h"

namespace Orvane::Server {

// The bytes read from the client: the current request's head, what is left of its body, and
// whatever the client sent behind it.
struct RequestInput {
  PooledBlock Block;
  std::unique_ptr<char[]> Large;  // for a head that does not fit a pooled block
  char* Data = nullptr;
  std::size_t Capacity = 0;
  std::size_t End = 0;           // bytes held
  std::size_t HeadLength = 0;    // of the current request's head
  std::size_t BodyPosition = 0;  // first byte not yet consumed as the request's body

  bool Held() const noexcept { return Data != nullptr; }
  void Take(BufferPool& pool);
  // Copies what is held into a buffer of `size` bytes of its own.
  void MoveToLarge(std::size_t size);
  std::string_view Bytes() const noexcept { return {Data, End}; }
  std::string_view Unconsumed() const noexcept { return {Data + BodyPosition, End - BodyPosition}; }
  // Keeps only the unconsumed bytes, right behind the head.
  void KeepUnconsumedBehindHead() noexcept;
  // Moves the unconsumed bytes (a pipelined request) to the front.
  void MoveUnconsumedToFront() noexcept;
  void Reset() noexcept;
};

// How far the response has gone out: the lent output block, the write being timed for the
// minimum rate, and whether a body read is still out.
struct ResponseOutput {
  PooledBlock Block;
  bool WritePending = false;
  bool ReadPending = false;
  std::chrono::steady_clock::time_point WriteStart{};
  std::chrono::steady_clock::duration WriteTime{};
  std::int64_t BytesWritten = 0;
  // A body segment's bytes written at once, handed to the loop that sends the next one.
  std::size_t WrittenAtOnce = 0;
  // What the connection had written before this response began, for telling what the client
  // has taken of this one.
  std::uint64_t WrittenBefore = 0;
  // Made at the first body read of a state and kept with it.
  std::unique_ptr<BodyReadLanding> Landing;

  void Reset() noexcept;
};

struct RequestState {
  explicit RequestState(const KestrelServerLimits& limits) : Parser(limits), Body(limits) {}

  // Ready for the next request; buffers given back, capacities kept.
  void Reset() noexcept;

  RequestInput Input;
  RequestParser Parser;
  RequestBodyDrain Body;
  Http::HttpContext Context;
  ResponseWriter Writer;
  ResponseOutput Output;
  std::size_t Drained = 0;  // input read and dropped after the last response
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
