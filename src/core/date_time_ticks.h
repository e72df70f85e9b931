#pragma once
// Date-and-time tick counts: 100-nanosecond intervals since 0001-01-01 00:00:00 on the
// Gregorian calendar extended backwards, every day 86,400 seconds long. A count carries no
// time-zone or daylight-saving mark; it is whatever wall clock it was taken from.

#include <cstdint>
#include <string>

namespace Orvane::Core {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86'400;
// 9999-12-31 23:59:59.9999999, the last representable moment.
inline constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;
// 1970-01-01 00:00:00, where system clocks count from.
inline constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// The count of a calendar date and time of day; fraction is in ticks (0 to 9,999,999).
// Fields outside their ranges (year 1 to 9999, month 1 to 12, a day the month has, hour 0 to
// 23, minute and second 0 to 59) raise ArgumentOutOfRangeException.
std::int64_t TicksFromDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                               int fraction = 0);

// The wall-clock count of an instant given as seconds and nanoseconds since 1970-01-01 UTC
// plus the offset of the wall clock from UTC at that instant. Instants outside the
// representable range are held at 0 or kMaxTicks, so the count is never negative.
std::int64_t TicksFromUnixTime(std::int64_t unixSeconds, std::int64_t nanoseconds,
                               std::int64_t utcOffsetSeconds) noexcept;

// The count in plain decimal: ASCII digits, most significant first, no sign, no leading
// zeros, no separators, whatever the user's language or number settings.
std::string TickText(std::int64_t ticks);

}  // namespace Orvane::Core
