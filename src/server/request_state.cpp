/*
 * Clears per-request state and recycles it through a free list, so that Take hands out either a
 * new state or one that Give has already reset.
 */
#include "server/request_state.h"

namespace Orvane::Server {

void RequestState::Reset() noexcept {
  ReadBlock.Release();
  LargeBuffer.reset();
  Buffer = nullptr;
  Capacity = 0;
  End = 0;
  HeadLength = 0;
  BodyPosition = 0;
  Parser.Reset();
  Chunked.Reset();
  ChunkedBody = false;
  ContinueSent = false;
  BodyLeft = 0;
  BodyReceived = 0;
  Context.Reset();
  Head.clear();
  WriteBlock.Release();
  Framing = BodyFraming::None;
  KeepAlive = true;
  BodyEnded = false;
  WritePending = false;
  ResponseLeft = 0;
  SegmentLength = 0;
  LastSegment = 0;
  WriteTime = {};
  BytesWritten = 0;
  ChunkHeaderLength = 0;
  Drained = 0;
}

RequestState* RequestStatePool::Take(const KestrelServerLimits& limits) {
  if (free_.empty()) {
    return new RequestState(limits);
  }
  // Ownership leaves the pool as a raw pointer; the caller must hand it back through Give.
  RequestState* state = free_.back().release();
  free_.pop_back();
  return state;
}

void RequestStatePool::Give(RequestState* state) noexcept {
  // Owned from the first line, so the state is freed if the list is full or cannot grow.
  std::unique_ptr<RequestState> owned(state);
  owned->Reset();
  if (free_.size() < maxFree_) {
    try {
      free_.push_back(std::move(owned));
    } catch (...) {
      // Out of memory for the free list: the state is freed instead.
    }
  }
}

}  // namespace Orvane::Server
