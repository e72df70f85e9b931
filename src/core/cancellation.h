#pragma once
// One-shot notifications: a source that is raised once and the tokens through which callers
// register callbacks on it.
//
// Raising runs the registered callbacks synchronously on the raising thread, newest first. A
// registration on a raised token runs at once on the registering thread. A registration that
// meets the raise from another thread still runs exactly once. A failing callback does not
// stop the others; the errors are handed back together.

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace Orvane::Core {

namespace Detail {
struct CancellationState;
}

// What Register returns. Dropping it does not withdraw the registration.
class CancellationTokenRegistration {
 public:
  CancellationTokenRegistration() = default;
};

class CancellationToken {
 public:
  // A token that is never raised.
  CancellationToken() = default;

  bool IsCancellationRequested() const noexcept;
  bool CanBeCanceled() const noexcept { return state_ != nullptr; }
  CancellationTokenRegistration Register(std::function<void()> callback) const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<Detail::CancellationState> state) : state_(std::move(state)) {}
  std::shared_ptr<Detail::CancellationState> state_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource();
  CancellationTokenSource(const CancellationTokenSource&) = delete;
  CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;

  CancellationToken Token() const { return CancellationToken(state_); }
  bool IsCancellationRequested() const noexcept;

  // Raises the notification once. Returns the errors of the callbacks that failed (empty when
  // none did, when it was raised before, or when the source has been released).
  std::vector<std::exception_ptr> Cancel();
  // Claims the raise without running anything yet: true for exactly one caller, which must
  // then call Cancel. Used where the test and the claim must be one atomic step.
  bool TryClaim() noexcept;
  bool IsClaimed() const noexcept;

  // Releases the source: callbacks not yet run are dropped and a later Cancel does nothing.
  void Dispose() noexcept;

 private:
  std::shared_ptr<Detail::CancellationState> state_;
};

}  // namespace Orvane::Core
