#include <unistd.h>

#include <cstdio>

#include "platform/process_exit.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_LEAK_CHECK 1
#endif

#if defined(ORVANE_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace Orvane::Platform {

namespace {
// _exit skips the sanitizer's exit-time leak check; run it first in such a build.
void LeakCheck() noexcept {
#if defined(ORVANE_LEAK_CHECK)
  if (__lsan_do_recoverable_leak_check() != 0) {
    std::fflush(nullptr);
    ::_exit(23);
  }
#endif
}
}  // namespace

void ExitProcessNow(int exitCode) noexcept {
  std::fflush(nullptr);
  LeakCheck();
  ::_exit(exitCode);
}

void FailFast() noexcept {
  std::fflush(nullptr);
  LeakCheck();
  ::_exit(134);
}

}  // namespace Orvane::Platform
