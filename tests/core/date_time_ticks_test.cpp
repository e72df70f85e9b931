/*
 * Checks conversions to ticks, which are 100 ns units counted from 0001-01-01, and their decimal
 * text. The two conversions treat bad input differently: calendar fields out of range throw, while
 * a Unix time outside the range is held at 0 or kMaxTicks. The tables therefore concentrate on the
 * edges, such as leap days, the first and last moments and the limits of the 64-bit integer.
 */
#include "core/date_time_ticks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>
#include <string>

#include "core/errors.h"

namespace Orvane::Core {
namespace {

// The fraction is in ticks, so it runs from 0 to 9999999 within a second.
struct DateRow {
  int year, month, day, hour, minute, second, fraction;
  std::int64_t ticks;
};

TEST(TicksFromDateTime, KnownDates) {
  // Worked example for the second row: 1970-01-01 to 2025-01-01 is 55 * 365 + 14 leap days = 20089
  // days. Times 864000000000 ticks, plus kUnixEpochTicks and 432000000000 for the twelve hours,
  // this gives 638713296000000000.
  const DateRow rows[] = {
      {1, 1, 1, 0, 0, 0, 0, 0},
      {2025, 1, 1, 12, 0, 0, 0, 638713296000000000},
      {2018, 12, 21, 0, 0, 0, 0, 636809472000000000},
      {1970, 1, 1, 0, 0, 0, 0, kUnixEpochTicks},
      // The first and last moments whose count has 18 digits.
      {317, 11, 21, 17, 46, 40, 0, 100000000000000000},
      {3169, 11, 16, 9, 46, 39, 9999999, 999999999999999999},
      {9999, 12, 31, 23, 59, 59, 9999999, kMaxTicks},
      // Leap years: 2024 and 2000 have 29 February, 1900 has not.
      {2024, 3, 1, 0, 0, 0, 0, 638448480000000000},
      {2024, 2, 29, 0, 0, 0, 0, 638448480000000000 - kTicksPerDay},
      {2000, 3, 1, 0, 0, 0, 0, 630874656000000000},
      {2000, 2, 29, 0, 0, 0, 0, 630874656000000000 - kTicksPerDay},
      {1900, 3, 1, 0, 0, 0, 0, 599317056000000000},
      {1900, 2, 28, 0, 0, 0, 0, 599317056000000000 - kTicksPerDay},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" + std::to_string(row.day));
    EXPECT_EQ(TicksFromDateTime(row.year, row.month, row.day, row.hour, row.minute, row.second, row.fraction),
              row.ticks);
  }
}

TEST(TicksFromDateTime, RejectsFieldsOutOfRange) {
  // Each row breaks one field and keeps the others valid, so a missing check on that field shows
  // up by itself. The last number is not used, as no result is expected.
  const DateRow rows[] = {
      {0, 1, 1, 0, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0, 0}, {2025, 0, 1, 0, 0, 0, 0, 0},
      {2025, 13, 1, 0, 0, 0, 0, 0}, {2023, 2, 29, 0, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0, 0},
      {2025, 4, 31, 0, 0, 0, 0, 0}, {2025, 1, 0, 0, 0, 0, 0, 0},  {2025, 1, 1, 24, 0, 0, 0, 0},
      {2025, 1, 1, 0, 60, 0, 0, 0}, {2025, 1, 1, 0, 0, 60, 0, 0}, {2025, 1, 1, 0, 0, 0, 10000000, 0},
      {2025, 1, 1, 0, 0, 0, -1, 0},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" + std::to_string(row.day) + " " +
                 std::to_string(row.hour) + ":" + std::to_string(row.minute) + ":" + std::to_string(row.second) + "." +
                 std::to_string(row.fraction));
    EXPECT_THROW(TicksFromDateTime(row.year, row.month, row.day, row.hour, row.minute, row.second, row.fraction),
                 ArgumentOutOfRangeException);
  }
}

TEST(TicksFromUnixTime, AddsTheOffsetAndHoldsTheRange) {
  // With these limits a plain sum of seconds and offset, or a multiplication by the ticks per
  // second, would overflow; the expected result is still the nearest end of the range.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // This is kUnixEpochTicks divided by 10000000 ticks per second, with the sign turned: 719162
  // days of 86400 seconds before 1970.
  constexpr std::int64_t kFirstSecond = -62135596800;  // 0001-01-01 00:00:00 UTC
  constexpr std::int64_t kLastSecond = 253402300799;   // 9999-12-31 23:59:59 UTC
  // Nanoseconds may be negative or exceed a second. 999999999 ns gives 9999999 ticks with 99 ns
  // dropped, -100 ns takes one tick off the epoch, and 2500000000 ns adds 2.5 s, or 25000000
  // ticks. The offset is in seconds and is added, so 3600 moves the result one hour later.
  struct Row {
    const char* name;
    std::int64_t seconds, nanoseconds, offset;
    std::int64_t ticks;
  } const rows[] = {
      {"epoch", 0, 0, 0, kUnixEpochTicks},
      {"offset east", 0, 0, 3600, kUnixEpochTicks + 3600 * kTicksPerSecond},
      {"offset west", 0, 0, -18000, kUnixEpochTicks - 18000 * kTicksPerSecond},
      {"nanoseconds cut to ticks", 0, 999999999, 0, kUnixEpochTicks + 9999999},
      {"negative nanoseconds borrow", 0, -100, 0, kUnixEpochTicks - 1},
      {"nanoseconds beyond a second carry", 0, 2500000000, 0, kUnixEpochTicks + 25000000},
      {"first moment", kFirstSecond, 0, 0, 0},
      {"first moment reached by the offset", kFirstSecond + 3600, 0, -3600, 0},
      {"before the first moment", kFirstSecond - 1, 999999999, 0, 0},
      {"pushed before the first moment by the offset", kFirstSecond, 0, -1, 0},
      {"last moment", kLastSecond, 999999999, 0, kMaxTicks},
      {"after the last moment", kLastSecond + 1, 0, 0, kMaxTicks},
      {"pushed after the last moment by the offset", kLastSecond, 0, 1, kMaxTicks},
      {"smallest seconds", kMin, 0, 0, 0},
      {"largest seconds", kMax, 999999999, kMax, kMaxTicks},
      {"smallest offset", 0, 0, kMin, 0},
      {"largest offset", 0, 0, kMax, kMaxTicks},
      {"largest nanoseconds", kMax, kMax, 0, kMaxTicks},
      {"smallest nanoseconds", kMin, kMin, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TicksFromUnixTime(row.seconds, row.nanoseconds, row.offset), row.ticks);
  }
}

// The text is never padded to a fixed width: 17 digits stay 17, and zero is a single digit.
TEST(TickText, PlainDecimalOfEveryWidth) {
  const struct Row {
    std::int64_t ticks;
    const char* text;
  } rows[] = {
      {0, "0"},
      {7, "7"},
      {99999999999999999, "99999999999999999"},
      {100000000000000000, "100000000000000000"},
      {638713296000000000, "638713296000000000"},
      {999999999999999999, "999999999999999999"},
      {1000000000000000000, "1000000000000000000"},
      {kMaxTicks, "3155378975999999999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TickText(row.ticks), row.text);
  }
}

// A number format that groups digits in threes with a non-ASCII separator.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return '\''; }
  // The string holds one byte of value 3, and the last group size repeats, so a stream using this
  // locale would write 638'713'296'000'000'000.
  std::string do_grouping() const override { return "\3"; }
};

TEST(TickText, IgnoresTheNumberFormatOfTheUser) {
  // The new locale owns the facet, so nothing deletes it here. The call returns the replaced
  // locale, which is put back before the check so that later tests in the process do not inherit
  // the grouping.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  const std::string text = TickText(638713296000000000);
  std::locale::global(previous);
  EXPECT_EQ(text, "638713296000000000");
}

}  // namespace
}  // namespace Orvane::Core
