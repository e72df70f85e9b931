#pragma once
// One I/O queue: an event loop on its own thread, with the connections that live on it and
// the buffer pools they share. Everything here is touched only on the queue's thread, except
// Post, StartThread and Join.

#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>
#include <utility>

#include "server/asio_includes.h"

#include "server/buffer_pool.h"
#include "server/connection_base.h"
#include "server/request_state.h"

namespace Orvane::Server {

class IoQueue {
 public:
  IoQueue(std::size_t readBlockSize, std::size_t writeBlockSize);
  ~IoQueue();
  IoQueue(const IoQueue&) = delete;
  IoQueue& operator=(const IoQueue&) = delete;

  asio::io_context& Context() noexcept { return context_; }
  template <class Handler>
  void Post(Handler&& handler) {
    asio::post(context_, std::forward<Handler>(handler));
  }

  void StartThread();
  // Ends the event loop and joins the thread; the connections then let go of what waits for
  // events the loop would have delivered (work still queued is dropped with the queue).
  void StopAndJoin();

  BufferPool& ReadPool() noexcept { return readPool_; }
  BufferPool& WritePool() noexcept { return writePool_; }
  RequestStatePool& RequestStates() noexcept { return requestStates_; }

  // Queue thread only.
  void Link(ConnectionBase& connection) noexcept;
  void Unlink(ConnectionBase& connection) noexcept;
  void CheckTimeouts(std::chrono::steady_clock::time_point now);
  void RequestCloseAll();
  void AbortAll();

 private:
  template <class Action>
  void ForEach(Action action);

  BufferPool readPool_;
  BufferPool writePool_;
  RequestStatePool requestStates_;
  ConnectionBase* first_ = nullptr;
  std::thread thread_;
  // Declared last so that it goes first: dropping its queued work ends the connections that
  // the work still holds, and those unlink themselves from the members above.
  asio::io_context context_{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
};

}  // namespace Orvane::Server
