#include "server/request_state.h"

#include <cstring>

namespace Orvane::Server {

void RequestInput::Take(BufferPool& pool) {
  Block.Take(pool);
  Data = Block.Data();
  Capacity = Block.Size();
  End = 0;
}

void RequestInput::MoveToLarge(std::size_t size) {
  auto large = std::make_unique<char[]>(size);
  std::memcpy(large.get(), Data, End);
  Block.Release();
  Large = std::move(large);
  Data = Large.get();
  Capacity = size;
}

void RequestInput::KeepUnconsumedBehindHead() noexcept {
  const std::size_t rest = End - BodyPosition;
  std::memmove(Data + HeadLength, Data + BodyPosition, rest);
  BodyPosition = HeadLength;
  End = HeadLength + rest;
}

void RequestInput::MoveUnconsumedToFront() noexcept {
  const std::size_t rest = End - BodyPosition;
  std::memmove(Data, Data + BodyPosition, rest);
  End = rest;
  HeadLength = 0;
  BodyPosition = 0;
}

void RequestInput::Reset() noexcept {
  Block.Release();
  Large.reset();
  Data = nullptr;
  Capacity = 0;
  End = 0;
  HeadLength = 0;
  BodyPosition = 0;
}

void ResponseOutput::Reset() noexcept {
  Block.Release();
  WritePending = false;
  ReadPending = false;
  WriteTime = {};
  BytesWritten = 0;
  WrittenBefore = 0;
}

void RequestState::Reset() noexcept {
  Input.Reset();
  Parser.Reset();
  Body.Reset();
  Context.Reset();
  Writer.Reset();
  Output.Reset();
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
