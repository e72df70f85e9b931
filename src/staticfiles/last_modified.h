#pragma once
// A file's last-modified time as the validators of a response use it (RFC 7232, 2.2).

#include <chrono>

#include "platform/file_status.h"

namespace Orvane::StaticFiles {

// The last-write time with the fraction of the second dropped: an HTTP date holds whole
// seconds (RFC 7231, 7.1.1.1), so a time that a client sends back compares equal to it.
Platform::FileTimeUtc LastModifiedTime(Platform::FileTimeUtc lastWrite) noexcept;

// The same moment on the system clock, held within the clock's range (a file time outside it,
// before 1678 or after 2261 where the clock counts nanoseconds, is clamped, not wrapped).
std::chrono::system_clock::time_point ToSystemTime(Platform::FileTimeUtc time) noexcept;

}  // namespace Orvane::StaticFiles
