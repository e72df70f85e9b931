#include "platform/process_exit.h"

#include <windows.h>

#include <cstdio>

namespace Orvane::Platform {

void ExitProcessNow(int exitCode) noexcept {
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(exitCode));
}

void FailFast() noexcept {
  std::fflush(nullptr);
  // Ends the process at once, past every exception handler and without running any clean-up;
  // the status is the system's fail-fast code.
  ::RaiseFailFastException(nullptr, nullptr, 0);
  // Not reached where the system supports the call.
  ::TerminateProcess(::GetCurrentProcess(), 134);
  ::ExitProcess(134);
}

}  // namespace Orvane::Platform
