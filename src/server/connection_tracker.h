#pragma once
// Counts the server's open connections so that the stop can wait for them to end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace Orvane::Server {

class ConnectionTracker {
 public:
  void Opened() noexcept;
  void Closed() noexcept;
  // True when every connection ended before the deadline.
  bool WaitForNone(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  std::size_t count_ = 0;
};

}  // namespace Orvane::Server
