#pragma once
// Which operating system the program runs on.

namespace Orvane::Platform {

enum class OSPlatform { Windows, Linux, OSX };

// True exactly when the program runs on the named system; at most one value answers true
// (none on a system other than these three).
bool IsOSPlatform(OSPlatform platform) noexcept;

}  // namespace Orvane::Platform
