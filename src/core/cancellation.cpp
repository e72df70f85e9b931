/*
 * Implements the one-shot notification on a state that source and tokens share, so a token stays
 * usable after its source is gone. The raised flag and the callback list change under one mutex,
 * so a registration either joins the list before the raise or sees the flag and runs itself.
 */
#include "core/cancellation.h"

#include <atomic>
#include <mutex>

namespace Orvane::Core {

namespace Detail {
struct CancellationState {
  std::mutex mutex;
  std::atomic<bool> raised{false};
  std::atomic<bool> claimed{false};
  bool disposed = false;
  std::vector<std::function<void()>> callbacks;
};
}  // namespace Detail

bool CancellationToken::IsCancellationRequested() const noexcept {
  return state_ && state_->raised.load(std::memory_order_acquire);
}

CancellationTokenRegistration CancellationToken::Register(std::function<void()> callback) const {
  if (!state_ || !callback) {
    return {};
  }
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->raised.load(std::memory_order_relaxed)) {
      // After Dispose on an unraised source the callback is silently dropped.
      if (!state_->disposed) {
        state_->callbacks.push_back(std::move(callback));
      }
      return {};
    }
  }
  // Raised already: run at once, on this thread, outside the lock.
  callback();
  return {};
}

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<Detail::CancellationState>()) {}

bool CancellationTokenSource::IsCancellationRequested() const noexcept {
  return state_->raised.load(std::memory_order_acquire);
}

// Fails after Cancel or Dispose too, since both set the flag. Cancel itself does not test it, so
// the winner's own Cancel still goes through.
bool CancellationTokenSource::TryClaim() noexcept {
  bool expected = false;
  return state_->claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

bool CancellationTokenSource::IsClaimed() const noexcept { return state_->claimed.load(std::memory_order_acquire); }

std::vector<std::exception_ptr> CancellationTokenSource::Cancel() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->raised.load(std::memory_order_relaxed) || state_->disposed) {
      return {};
    }
    state_->claimed.store(true, std::memory_order_release);
    state_->raised.store(true, std::memory_order_release);
    // Taking the list out lets the callbacks run without the lock, so one may register on this
    // same source without deadlocking.
    callbacks.swap(state_->callbacks);
  }
  std::vector<std::exception_ptr> errors;
  for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      errors.push_back(std::current_exception());
    }
  }
  return errors;
}

// Leaves raised as it is, so tokens of an unraised source keep reporting false.
void CancellationTokenSource::Dispose() noexcept {
  std::lock_guard lock(state_->mutex);
  state_->disposed = true;
  state_->claimed.store(true, std::memory_order_release);
  state_->callbacks.clear();
}

}  // namespace Orvane::Core
