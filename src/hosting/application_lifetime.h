#pragma once
// The host's application lifetime: three one-shot notifications and the stop request.

#include <mutex>

#include "core/cancellation.h"

namespace Orvane::Hosting {

class IApplicationLifetime {
 public:
  virtual ~IApplicationLifetime() = default;
  virtual Core::CancellationToken ApplicationStarted() const = 0;
  virtual Core::CancellationToken ApplicationStopping() const = 0;
  virtual Core::CancellationToken ApplicationStopped() const = 0;
  // Asks the host to stop: the first caller raises the stopping notification and runs its
  // callbacks before it returns; later callers do nothing.
  virtual void StopApplication() = 0;
};

class ApplicationLifetime final : public IApplicationLifetime {
 public:
  Core::CancellationToken ApplicationStarted() const override { return started_.Token(); }
  Core::CancellationToken ApplicationStopping() const override { return stopping_.Token(); }
  Core::CancellationToken ApplicationStopped() const override { return stopped_.Token(); }
  void StopApplication() override;

  // Raised by the host. Failing callbacks go to the host's log; the others still run.
  void NotifyStarted();
  void NotifyStopped();

 private:
  Core::CancellationTokenSource started_;
  Core::CancellationTokenSource stopping_;
  Core::CancellationTokenSource stopped_;
  std::mutex stopLock_;
};

}  // namespace Orvane::Hosting
