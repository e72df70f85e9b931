/*
 * Converts calendar fields or Unix time into tick counts, and a count into text. Calendar input is
 * checked field by field and rejected by exception, then turned into whole days plus seconds of
 * the day. Unix input never throws: it is clamped to the representable range before any
 * multiplication.
 */
#include "core/date_time_ticks.h"

#include <charconv>

#include "core/errors.h"

namespace Orvane::Core {

namespace {

constexpr bool IsLeapYear(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

constexpr int DaysInMonth(int year, int month) noexcept {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 0001-01-01 to the first day of the given month.
constexpr std::int64_t DaysBefore(int year, int month) noexcept {
  const std::int64_t y = year - 1;
  // Whole years before this one, with the Gregorian leap days added. For 1970-01, y is 1969:
  // 718,685 + 492 - 19 + 4 = 719,162 days, which times kTicksPerDay is kUnixEpochTicks.
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) {
    days += DaysInMonth(year, m);
  }
  return days;
}

void CheckRange(int value, int low, int high, const char* paramName) {
  if (value < low || value > high) {
    throw ArgumentOutOfRangeException(paramName, "");
  }
}

}  // namespace

std::int64_t TicksFromDateTime(int year, int month, int day, int hour, int minute, int second, int fraction) {
  CheckRange(year, 1, 9999, "year");
  CheckRange(month, 1, 12, "month");
  // Year and month must be checked first, because DaysInMonth uses month - 1 as an array index.
  CheckRange(day, 1, DaysInMonth(year, month), "day");
  CheckRange(hour, 0, 23, "hour");
  CheckRange(minute, 0, 59, "minute");
  CheckRange(second, 0, 59, "second");
  CheckRange(fraction, 0, static_cast<int>(kTicksPerSecond - 1), "fraction");
  const std::int64_t days = DaysBefore(year, month) + day - 1;
  const std::int64_t seconds = (static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second;
  return days * kTicksPerDay + seconds * kTicksPerSecond + fraction;
}

std::int64_t TicksFromUnixTime(std::int64_t unixSeconds, std::int64_t nanoseconds,
                               std::int64_t utcOffsetSeconds) noexcept {
  // Whole seconds of the wall clock relative to 0001-01-01, held inside the representable
  // range before anything is multiplied, so no input can overflow.
  constexpr std::int64_t kFirstSecond = -kUnixEpochTicks / kTicksPerSecond;
  constexpr std::int64_t kLastSecond = (kMaxTicks - kUnixEpochTicks) / kTicksPerSecond;
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;  // far beyond either end, far from overflow
  std::int64_t carry = nanoseconds / kNanosPerSecond;
  nanoseconds %= kNanosPerSecond;
  // Division truncates toward zero, so a negative remainder borrows a second: -1 ns becomes carry
  // -1 and 999,999,999 ns.
  if (nanoseconds < 0) {
    nanoseconds += kNanosPerSecond;
    --carry;
  }
  if (unixSeconds < -kLimit || utcOffsetSeconds < -kLimit || carry < -kLimit) {
    return 0;
  }
  if (unixSeconds > kLimit || utcOffsetSeconds > kLimit || carry > kLimit) {
    return kMaxTicks;
  }
  const std::int64_t localSeconds = unixSeconds + carry + utcOffsetSeconds;
  if (localSeconds < kFirstSecond) {
    return 0;
  }
  if (localSeconds > kLastSecond) {
    return kMaxTicks;
  }
  // The division drops anything finer than a tick. At kLastSecond the largest fraction, 9,999,999,
  // lands exactly on kMaxTicks.
  return kUnixEpochTicks + localSeconds * kTicksPerSecond + nanoseconds / 100;
}

std::string TickText(std::int64_t ticks) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, ticks);
  return std::string(buffer, result.ptr);
}

}  // namespace Orvane::Core
