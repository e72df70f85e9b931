/*
 * Runs an event loop on its own thread and keeps that loop's connections in an intrusive doubly
 * linked list. Time-out checks, close requests and aborts are all walks over this list through
 * ForEach, and StopAndJoin ends with one that detaches whatever is still linked.
 */
#include "server/io_queue.h"

#include "core/log.h"
#include "server/connection_base.h"

namespace Orvane::Server {

namespace {
// Returned blocks and request states kept per pool: enough for a burst of active
// connections, bounded memory.
constexpr std::size_t kMaxFreeBlocks = 256;
}  // namespace

IoQueue::IoQueue(std::size_t readBlockSize, std::size_t writeBlockSize)
    : readPool_(readBlockSize, kMaxFreeBlocks),
      writePool_(writeBlockSize, kMaxFreeBlocks / 8),
      requestStates_(kMaxFreeBlocks) {}

IoQueue::~IoQueue() { StopAndJoin(); }

void IoQueue::StartThread() {
  if (thread_.joinable()) {
    return;
  }
  // Without this guard run() would return as soon as the loop had no work, and the thread would
  // end.
  work_.emplace(context_.get_executor());
  thread_ = std::thread([this] {
    for (;;) {
      try {
        context_.run();
        return;
      } catch (...) {
        // An exception from a handler leaves run() but does not stop the context, so the loop
        // calls run() again and the other connections carry on.
        Core::Log::Write(Core::LogLevel::Error, 0, "Unhandled error on an I/O thread.", std::current_exception());
      }
    }
  });
}

void IoQueue::StopAndJoin() {
  work_.reset();
  context_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
  // The walk runs on the caller's thread, which is sound only because the join has ended the
  // queue's own thread.
  ForEach([](ConnectionBase& connection) { connection.Detach(); });
}

void IoQueue::Link(ConnectionBase& connection) noexcept {
  connection.next_ = first_;
  connection.previous_ = nullptr;
  if (first_ != nullptr) {
    first_->previous_ = &connection;
  }
  first_ = &connection;
  connection.linked_ = true;
}

// A second call does nothing, so a connection may be unlinked from more than one closing path.
void IoQueue::Unlink(ConnectionBase& connection) noexcept {
  if (!connection.linked_) {
    return;
  }
  if (connection.previous_ != nullptr) {
    connection.previous_->next_ = connection.next_;
  } else {
    first_ = connection.next_;
  }
  if (connection.next_ != nullptr) {
    connection.next_->previous_ = connection.previous_;
  }
  connection.next_ = connection.previous_ = nullptr;
  connection.linked_ = false;
}

template <class Action>
void IoQueue::ForEach(Action action) {
  // An action may close and unlink the connection it is given, so step on first.
  for (ConnectionBase* connection = first_; connection != nullptr;) {
    // The saved pointer must outlast the action: an action may unlink its own connection, but not
    // the one after it.
    ConnectionBase* next = connection->next_;
    action(*connection);
    connection = next;
  }
}

void IoQueue::CheckTimeouts(std::chrono::steady_clock::time_point now) {
  ForEach([now](ConnectionBase& connection) { connection.OnTick(now); });
}

void IoQueue::RequestCloseAll() {
  ForEach([](ConnectionBase& connection) { connection.RequestClose(); });
}

void IoQueue::AbortAll() {
  ForEach([](ConnectionBase& connection) { connection.Abort(); });
}

}  // namespace Orvane::Server
