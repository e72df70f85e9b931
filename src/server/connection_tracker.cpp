#include "server/connection_tracker.h"

namespace Orvane::Server {

// Taken once when a connection opens and once when it ends, never per request.
void ConnectionTracker::Opened() noexcept {
  std::lock_guard lock(mutex_);
  ++count_;
}

void ConnectionTracker::Closed() noexcept {
  bool none = false;
  {
    std::lock_guard lock(mutex_);
    none = --count_ == 0;
  }
  if (none) {
    none_.notify_all();
  }
}

bool ConnectionTracker::WaitForNone(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return none_.wait_until(lock, deadline, [this] { return count_ == 0; });
}

}  // namespace Orvane::Server
