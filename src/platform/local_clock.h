#pragma once
// The local wall clock: the system's clock in UTC plus the local time zone's offset from UTC
// at that instant, by the system's time-zone and daylight-saving rules (on Linux and macOS
// those of the TZ variable when it is set, read again on every call).

#include <cstdint>

namespace Orvane::Platform {

// The local zone's offset from UTC, in seconds, at an instant given in seconds since
// 1970-01-01 UTC: the standard offset plus the daylight-saving delta while it is in effect.
std::int64_t UtcOffsetSecondsAt(std::int64_t unixSeconds);

// The system's clock in UTC: seconds since 1970-01-01 and nanoseconds within the second.
struct SystemClockReading {
  std::int64_t unixSeconds = 0;
  std::int64_t nanoseconds = 0;
};
SystemClockReading ReadSystemClock();

// The local date and time at an instant as a tick count, never negative. Inside the hour that
// repeats when daylight saving ends, the second pass gives the same counts as the first.
std::int64_t LocalTicksAt(std::int64_t unixSeconds, std::int64_t nanoseconds);

// The current local date and time as a tick count.
std::int64_t LocalNowTicks();

}  // namespace Orvane::Platform
