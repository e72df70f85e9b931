#pragma once
// Ending the process at once, whatever threads still run: no static destructor runs under
// live threads.

namespace Orvane::Platform {

// Flushes the standard streams and ends the process with the code.
[[noreturn]] void ExitProcessNow(int exitCode) noexcept;

// The fatal path's end: the process ends at once with a non-zero status.
[[noreturn]] void FailFast() noexcept;

}  // namespace Orvane::Platform
