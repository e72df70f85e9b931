/*
 * Cancels one token source per lifetime event and logs whatever the callbacks threw as a single
 * aggregate error, or nothing when none failed.
 */
#include "hosting/application_lifetime.h"

#include "core/errors.h"
#include "core/log.h"

namespace Orvane::Hosting {

namespace {
void LogErrors(std::vector<std::exception_ptr> errors, int eventId, const char* message) {
  if (!errors.empty()) {
    Core::Log::Write(Core::LogLevel::Error, eventId, message,
                     std::make_exception_ptr(Core::AggregateException(std::move(errors))));
  }
}
}  // namespace

void ApplicationLifetime::StopApplication() {
  // The lock is held through Cancel, so a concurrent caller waits until the stopping callbacks
  // have run.
  std::lock_guard lock(stopLock_);
  LogErrors(stopping_.Cancel(), 7, "An error occurred stopping the application");
}

void ApplicationLifetime::NotifyStarted() {
  LogErrors(started_.Cancel(), 6, "An error occurred starting the application");
}

void ApplicationLifetime::NotifyStopped() {
  LogErrors(stopped_.Cancel(), 8, "An error occurred stopping the application");
}

}  // namespace Orvane::Hosting
