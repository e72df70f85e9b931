/*
 * Answers the local zone's offset from UTC at a given instant, and reads the system clock as Unix
 * seconds plus nanoseconds. Both work on FILETIME values packed into 64-bit integers, because the
 * structure's two halves cannot be subtracted directly.
 */
#include "platform/local_clock.h"

#include <windows.h>

#include "core/date_time_ticks.h"

namespace Orvane::Platform {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC.
constexpr std::int64_t kFileTimeToUnixSeconds = 11'644'473'600;

std::int64_t ToInt64(const FILETIME& time) noexcept {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FromInt64(std::int64_t value) noexcept {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
  return time;
}

}  // namespace

std::int64_t UtcOffsetSecondsAt(std::int64_t unixSeconds) {
  // Both sides go through SYSTEMTIME, which keeps milliseconds only, so their difference is
  // the zone's offset exactly.
  const FILETIME utcFile = FromInt64((unixSeconds + kFileTimeToUnixSeconds) * Core::kTicksPerSecond);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  FILETIME utcBack;
  FILETIME localFile;
  if (!::FileTimeToSystemTime(&utcFile, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !::SystemTimeToFileTime(&utc, &utcBack) || !::SystemTimeToFileTime(&local, &localFile)) {
    // An instant the system cannot convert, such as one before 1601, counts as having no offset.
    return 0;
  }
  // In a zone two hours ahead the difference is 72,000,000,000 ticks, which gives 7200.
  return (ToInt64(localFile) - ToInt64(utcBack)) / Core::kTicksPerSecond;
}

SystemClockReading ReadSystemClock() {
  FILETIME now;
  ::GetSystemTimePreciseAsFileTime(&now);
  const std::int64_t sinceUnix = ToInt64(now) - kFileTimeToUnixSeconds * Core::kTicksPerSecond;
  std::int64_t seconds = sinceUnix / Core::kTicksPerSecond;
  std::int64_t rest = sinceUnix % Core::kTicksPerSecond;
  // Division truncates toward zero, so an instant before 1970 leaves a negative remainder: -1 tick
  // becomes second -1 with 9,999,999 ticks, which keeps the fraction non-negative.
  if (rest < 0) {
    rest += Core::kTicksPerSecond;
    --seconds;
  }
  return {seconds, rest * 100};
}

}  // namespace Orvane::Platform
