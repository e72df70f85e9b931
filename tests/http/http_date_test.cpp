/*
 * Checks that times turn into HTTP date text and back. Expected instants are built from calendar
 * fields by At, so the tables do not lean on the code under test. Formatting is tried as a
 * returned string, as an append and into a caller's buffer, and the appended text is then parsed
 * back. The parse tables run through ExpectDates with a fixed now, so the century chosen for a
 * two-digit year does not change with the day of the run. Text that must be refused stands in the
 * same tables as nullopt.
 */
#include "http/http_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace Orvane::Http {
namespace {

using namespace std::chrono;

// The fields are read as UTC, since sys_days counts days from 1 January 1970 UTC. Nothing checks
// the day against the month: 31 November would roll over to 1 December instead of failing, so rows
// have to name real dates.
system_clock::time_point At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

struct DateRow {
  // Being a C string, the text ends at its first NUL. A case with a NUL inside needs a string_view
  // with an explicit length and cannot be a row here.
  const char* Text;
  std::optional<system_clock::time_point> Expected;
};

// Compares optional with optional, so a refused text that should parse, or the reverse, fails its
// row without an empty result being dereferenced.
void ExpectDates(std::span<const DateRow> rows, system_clock::time_point now) {
  for (const auto& row : rows) {
    // EXPECT_EQ carries on after a failure; the trace tells which row it came from.
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(ParseHttpDate(row.Text, now), row.Expected);
  }
}

TEST(HttpDateTest, Formats) {
  struct Row {
    system_clock::time_point Time;
    const char* Expected;
  };
  // The rows sit at edges: a leap day in a century year divisible by 400, dates before 1970 with
  // negative counts, and 03:14:08 on 19 January 2038, one second past what a signed 32-bit count
  // of seconds holds. The extra 999 milliseconds must be dropped, not rounded up to :10.
  const Row rows[] = {
      {At(2018, 12, 22, 10, 15, 0), "Sat, 22 Dec 2018 10:15:00 GMT"},
      {At(1994, 11, 6, 8, 49, 37), "Sun, 06 Nov 1994 08:49:37 GMT"},
      {At(1970, 1, 1, 0, 0, 0), "Thu, 01 Jan 1970 00:00:00 GMT"},
      {At(2000, 2, 29, 23, 59, 59), "Tue, 29 Feb 2000 23:59:59 GMT"},
      {At(2026, 7, 4, 12, 0, 9) + milliseconds{999}, "Sat, 04 Jul 2026 12:00:09 GMT"},
      {At(2038, 1, 19, 3, 14, 8), "Tue, 19 Jan 2038 03:14:08 GMT"},
      {At(1900, 1, 1, 0, 0, 0), "Mon, 01 Jan 1900 00:00:00 GMT"},
      {At(2200, 12, 31, 23, 59, 59), "Wed, 31 Dec 2200 23:59:59 GMT"},
  };
  std::string out;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Expected);
    EXPECT_EQ(FormatHttpDate(row.Time), row.Expected);
    // Appending adds to what the string holds, so without this the second row would be compared
    // with two dates in a row.
    out.clear();
    AppendHttpDate(out, row.Time);
    EXPECT_EQ(out, row.Expected);
    EXPECT_EQ(out.size(), kHttpDateLength);
    // Sized for the 29 characters of the date alone, with no room for a terminating NUL.
    char buffer[kHttpDateLength];
    EXPECT_EQ(FormatHttpDate(row.Time, buffer), row.Expected);
    // The text has no fraction, so 12:00:09.999 comes back as 12:00:09. For times before 1970
    // floor still goes to the earlier second, where a duration_cast would go towards zero.
    EXPECT_EQ(ParseHttpDate(out), floor<seconds>(row.Time));
  }
}

TEST(HttpDateTest, FormatsTheClocksFirstAndLastMoments) {
  // The day of the earliest moment begins before it; a file time before the clock's range is
  // held at that moment and still gets a date.
  struct Row {
    system_clock::time_point Time;
    const char* Expected;
  };
  // These texts fit a clock that counts nanoseconds in 64 bits, about 9,223,372,036.85 seconds
  // either side of 1970. The earliest moment is 00:12:43.145 on its day, so the seconds must be
  // rounded down: cutting the negative count towards zero would print :44.
  const Row rows[] = {
      {system_clock::time_point::min(), "Tue, 21 Sep 1677 00:12:43 GMT"},
      {system_clock::time_point::max(), "Fri, 11 Apr 2262 23:47:16 GMT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Expected);
    EXPECT_EQ(FormatHttpDate(row.Time), row.Expected);
  }
}

TEST(HttpDateTest, ParsesTheThreeForms) {
  // Settles the two-digit years: 94 read as 2094 would lie 68 years ahead and so becomes 1994,
  // while 30 stays 2030.
  const auto now = At(2026, 12, 21, 0, 0, 0);
  const auto nov6 = At(1994, 11, 6, 8, 49, 37);
  // The day name goes unchecked against the date, but its length has to suit the form: "Sunday"
  // with blanks in the date is refused, and so is "Sun" with dashes and a two-digit year. Names
  // are case-sensitive. Day numbers are held to the month, so 31 Nov and 29 Feb 1995 fail, and so
  // does second 60.
  const DateRow rows[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994", nov6},
      {"Sun Nov 06 08:49:37 1994", nov6},
      {"Wednesday, 01-Jan-70 00:00:00 GMT", At(2070, 1, 1, 0, 0, 0)},  // 44 years ahead: this century
      {"Tuesday, 01-Jan-30 00:00:00 GMT", At(2030, 1, 1, 0, 0, 0)},
      {"Saturday, 01-Jan-77 00:00:00 GMT", At(1977, 1, 1, 0, 0, 0)},  // 51 years ahead: the last century
      {"Monday, 21-Dec-26 00:00:00 GMT", At(2026, 12, 21, 0, 0, 0)},
      {"Tue, 29 Feb 2000 23:59:59 GMT", At(2000, 2, 29, 23, 59, 59)},
      // Accepted by the lenient reading: blanks around, one-digit fields, a two-digit year, no zone.
      {"Thursday, 01-Jan-70 00:00:00 GMT", At(2070, 1, 1, 0, 0, 0)},  // the day name is not checked
      {"Sun, 06 Nov 1994 08:49:37 GMT ", nov6},
      {" Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Mon, 06 Nov 1994 08:49:37 GMT", nov6},  // wrong day name
      {"Sun, 6 Nov 1994 08:49:37 GMT", nov6},
      {"Sun, 06 Nov 94 08:49:37 GMT", nov6},
      {"Sun, 06 Nov 1994 8:49:37 GMT", nov6},
      {"Sun, 06 Nov 1994 08:49:37", nov6},
      {"Sun Nov 6 08:49:37 1994", nov6},
      // Refused.
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Wed, 29 Feb 1995 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun Nov  6 08:49:37 1994 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
      {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},  // beyond what a time point holds
      {"Mon, 01 Jan 0001 00:00:00 GMT", std::nullopt},
  };
  ExpectDates(rows, now);
  // The length of 30 takes in the NUL after the 29 characters of a valid date. A parser that took
  // the NUL for the end of the text would wrongly accept it.
  EXPECT_EQ(ParseHttpDate(std::string_view("Sun, 06 Nov 1994 08:49:37 GMT\0", 30), now), std::nullopt);
}

TEST(HttpDateTest, ParsesTheLenientForms) {
  const auto now = At(2026, 12, 21, 0, 0, 0);
  const auto nov6 = At(1994, 11, 6, 8, 49, 37);
  // An offset is subtracted to reach UTC: 10:49:37 +0200 and 03:19:37 -0530 are both 08:49:37. The
  // extreme -9959 adds 4 days, 3 hours and 59 minutes, which takes 31 December 2261 to 5 January
  // 2262, still inside the clock's range. Offset minutes stop at 59, so +0260 is refused. Blanks
  // are spaces and tabs, may repeat, and may be left out after the comma but not before the zone.
  const DateRow rows[] = {
      // IMF-fixdate variants, alone and together
      {"06 Nov 1994 08:49:37 GMT", nov6},
      {"6 Nov 94 8:49:37", nov6},
      {"Sun,06 Nov 1994 08:49:37 GMT", nov6},
      {"Sun, 6 Nov 1994 8:9:7 GMT", At(1994, 11, 6, 8, 9, 7)},
      {"Sat, 01 Jan 00 00:00:00 GMT", At(2000, 1, 1, 0, 0, 0)},
      {"\t Sun, \t06  Nov\t1994   08:49:37 \t GMT \t", nov6},
      // RFC 5322: a numeric zone, with or without the day name; local time = UTC + offset
      {"Sun, 06 Nov 1994 10:49:37 +0200", nov6},
      {"06 Nov 1994 03:19:37 -0530", nov6},
      {"Sun, 06 Nov 1994 08:49:37 +0000", nov6},
      {"Sun, 06 Nov 1994 08:49:37 -0000", nov6},
      {"Mon, 07 Nov 1994 00:49:37 +1600", nov6},  // the offset moves the day back
      {"Sun, 06 Nov 94 09:49:37 +0100", nov6},
      {"Sat, 31 Dec 2261 23:59:59 -9959", At(2262, 1, 5, 3, 58, 59)},  // the last year, pushed past it
      // RFC 850 and its four-digit-year sibling
      {"Sunday, 6-Nov-94 8:49:37 GMT", nov6},
      {"Sun, 06-Nov-1994 08:49:37 GMT", nov6},
      {"  Sunday,06-Nov-94  08:49:37  GMT  ", nov6},
      {"Friday, 06-Nov-94 08:49:37 GMT", nov6},  // the day name is not checked
      // asctime
      {"Sun Nov 6 8:49:37 1994", nov6},
      {"  Sun   Nov  6  08:49:37  1994  ", nov6},
      // Refused: shapes outside the forms.
      {"Sun, 06 Nov 1994 08:49:37 +02:00", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 +020", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 +0260", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 0200", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT+0200", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 gmt", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT GMT", std::nullopt},
      {"Sun 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun , 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 01994 08:49:37 GMT", std::nullopt},
      {"Sun, 006 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 008:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
      {"Sun, 06Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 November 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT x", std::nullopt},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sunday, 06 - Nov - 94 08:49:37 GMT", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 +0000", std::nullopt},
      {"Nov  6 08:49:37 1994", std::nullopt},
      {"Sun Nov  6 08:49:37 94", std::nullopt},
      {"Sun Nov 06 1994 08:49:37", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"\r\nSun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun,\v06 Nov 1994 08:49:37 GMT", std::nullopt},
  };
  ExpectDates(rows, now);
}

TEST(HttpDateTest, ComparesAsTimeNotText) {
  // "Fri" sorts before "Sat" as text, yet the Friday is a week later.
  const auto saturday = ParseHttpDate("Sat, 22 Dec 2018 10:15:00 GMT");
  const auto friday = ParseHttpDate("Fri, 28 Dec 2018 10:15:00 GMT");
  // Stops the test here if either parse failed, as the next line dereferences both.
  ASSERT_TRUE(saturday && friday);
  EXPECT_LT(*saturday, *friday);
  // Two spellings of one instant, quite different as text, must be equal as times.
  EXPECT_EQ(*ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), *ParseHttpDate("Sun Nov  6 08:49:37 1994"));
}

}  // namespace
}  // namespace Orvane::Http
