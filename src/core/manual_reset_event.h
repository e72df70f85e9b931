#pragma once
// A manual-reset event: set once, stays set, releases every waiter together.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Orvane::Core {

class ManualResetEvent {
 public:
  // Notifies while it holds the lock: a waiter cannot return before Set has let go of the
  // event, so it may destroy the event as soon as Wait returns.
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  void Wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
  }
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace Orvane::Core
