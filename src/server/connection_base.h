#pragma once
// What an I/O queue sees of a connection: its place in the queue's list, the heartbeat's
// check and the steps of a stop.

#include <chrono>

namespace Orvane::Server {

class IoQueue;

using ConnectionClock = std::chrono::steady_clock;

class ConnectionBase {
 public:
  ConnectionBase() = default;
  virtual ~ConnectionBase() = default;
  ConnectionBase(const ConnectionBase&) = delete;
  ConnectionBase& operator=(const ConnectionBase&) = delete;

  virtual void OnTick(ConnectionClock::time_point now) = 0;
  // An idle connection closes at once; one serving a request finishes it and takes no more.
  virtual void RequestClose() = 0;
  // Drops the connection now and raises the request's aborted signal.
  virtual void Abort() = 0;
  // The queue's event loop has ended for good and the queue is going: let go of whatever
  // still waits for an event that the loop would have delivered.
  virtual void Detach() noexcept = 0;

 private:
  friend class IoQueue;
  ConnectionBase* previous_ = nullptr;
  ConnectionBase* next_ = nullptr;
  bool linked_ = false;
};

}  // namespace Orvane::Server
