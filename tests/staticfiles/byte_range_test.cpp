/*
 * Checks the way from a Range header to the bytes of a file that answer it. ParseRange reads the
 * header's value, ReadRangeRequest adds the conditions on method and header lines, NormalizeRange
 * fits the result to a file's length, and IfRangeKeepsRange decides whether the range still
 * applies. Two negative outcomes are kept apart throughout: an empty optional means there is no
 * range request, while an unsatisfiable NormalizedRange is a proper request that the length cannot
 * meet. The tests are tables whose rows share no state.
 */
#include "staticfiles/byte_range.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "testing/request_headers.h"

namespace Orvane::StaticFiles {
namespace {

using namespace std::chrono;
using Lines = Testing::HeaderLines;
using Testing::HeadersOf;

// The largest position accepted, 9223372036854775807, has 19 digits; one more is no longer a
// range.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Marks a missing end. Without a first position the second number is a count from the file's end;
// without a last one the range runs to the end.
constexpr std::optional<std::int64_t> kNone;

// Blanks are accepted around the whole value and around "=", but not inside the range. Numbers are
// limited by value and also by digits: twenty digits are refused even when they spell 1.
// "bytes=-0" does parse, since only the file's length makes it unsatisfiable.
TEST(ByteRangeTest, ParsesOneRange) {
  struct Row {
    const char* Value;
    std::optional<RangeSpec> Expected;
  };
  const Row rows[] = {
      {"bytes=0-99", RangeSpec{0, 99}},
      {"bytes=-100", RangeSpec{kNone, 100}},
      {"bytes=900-", RangeSpec{900, kNone}},
      {"bytes=5-5", RangeSpec{5, 5}},
      {"bytes=-0", RangeSpec{kNone, 0}},
      {"bytes=0-", RangeSpec{0, kNone}},
      {"items=0-9", RangeSpec{0, 9}},  // any unit
      {"x!#$%&'*+.^_`|~=1-2", RangeSpec{1, 2}},
      {"bytes = 0-9", RangeSpec{0, 9}},
      {"bytes\t=\t0-9", RangeSpec{0, 9}},
      {" bytes=0-9 ", RangeSpec{0, 9}},
      {"bytes=9223372036854775807-", RangeSpec{kMax, kNone}},
      {"bytes=-9223372036854775807", RangeSpec{kNone, kMax}},
      {"bytes=0-9223372036854775807", RangeSpec{0, kMax}},
      {"bytes=0000000000000000001-0000000000000000009", RangeSpec{1, 9}},  // 19 digits
      // Not a range request.
      {"", std::nullopt},
      {"bytes=5-2", std::nullopt},
      {"bytes=0-9,20-29", std::nullopt},
      {"bytes=0-9,", std::nullopt},
      {"bytes=,0-9", std::nullopt},
      {"bytes=-", std::nullopt},
      {"bytes=", std::nullopt},
      {"=0-9", std::nullopt},
      {"bytes", std::nullopt},
      {"bytes 0-9", std::nullopt},
      {"0-9", std::nullopt},
      {"by tes=0-9", std::nullopt},
      {"b@d=0-9", std::nullopt},
      {"bytes==0-9", std::nullopt},
      {"bytes=0 - 9", std::nullopt},
      {"bytes=0 -9", std::nullopt},
      {"bytes=+1-2", std::nullopt},
      {"bytes=1-+2", std::nullopt},
      {"bytes=--1", std::nullopt},
      {"bytes=1-2-3", std::nullopt},
      {"bytes=0x10-", std::nullopt},
      {"bytes=1-2;x", std::nullopt},
      {"bytes=1.5-2", std::nullopt},
      {"bytes=9223372036854775808-", std::nullopt},
      {"bytes=0-9223372036854775808", std::nullopt},
      {"bytes=-9223372036854775808", std::nullopt},
      {"bytes=-99999999999999999999", std::nullopt},
      {"bytes=00000000000000000001-", std::nullopt},  // 20 digits
      {"bytes=-00000000000000000001", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Value);
    EXPECT_EQ(ParseRange(row.Value), row.Expected);
  }
}

// The method is compared as a whole and without regard to case. A second Range line cancels the
// request even if it is identical or empty, so the lines are counted, not merged.
TEST(ByteRangeTest, RangeRequestOnlyForGetWithOneRangeLine) {
  struct Row {
    const char* Name;
    std::string_view Method;
    Lines Headers;
    std::optional<RangeSpec> Expected;
  };
  const Row rows[] = {
      {"GET", "GET", {{"Range", "bytes=0-9"}}, RangeSpec{0, 9}},
      {"get in lower case", "get", {{"Range", "bytes=0-9"}}, RangeSpec{0, 9}},
      {"name in another case", "GET", {{"rAnGe", "bytes=0-9"}}, RangeSpec{0, 9}},
      {"other headers around", "GET", {{"If-Range", "x"}, {"Range", "bytes=0-9"}, {"Ranges", "1"}}, RangeSpec{0, 9}},
      {"HEAD", "HEAD", {{"Range", "bytes=0-9"}}, std::nullopt},
      {"POST", "POST", {{"Range", "bytes=0-9"}}, std::nullopt},
      {"GETX", "GETX", {{"Range", "bytes=0-9"}}, std::nullopt},
      {"no header", "GET", {}, std::nullopt},
      {"empty header", "GET", {{"Range", ""}}, std::nullopt},
      {"two lines", "GET", {{"Range", "bytes=0-9"}, {"Range", "bytes=0-9"}}, std::nullopt},
      {"two lines, one empty", "GET", {{"Range", "bytes=0-9"}, {"range", ""}}, std::nullopt},
      {"two ranges", "GET", {{"Range", "bytes=0-9,20-29"}}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ReadRangeRequest(row.Method, HeadersOf(row.Headers)), row.Expected);
  }
}

// Ends are inclusive and cut to the length. The last 100 of 1000 bytes start at 1000 - 100 = 900
// and end at 999; a count above the length starts at 0. A first position at or past the length is
// unsatisfiable, as is a count of zero.
TEST(ByteRangeTest, NormalisesAgainstTheLength) {
  // The value-initialised range stands for "unsatisfiable" in the rows below.
  constexpr NormalizedRange kUnsatisfiable{};
  struct Row {
    RangeSpec Range;
    std::int64_t Length;
    NormalizedRange Expected;
  };
  const Row rows[] = {
      {{0, 99}, 1000, {true, 0, 99}},
      {{kNone, 100}, 1000, {true, 900, 999}},
      {{900, kNone}, 1000, {true, 900, 999}},
      {{900, 5000}, 1000, {true, 900, 999}},
      {{999, 999}, 1000, {true, 999, 999}},
      {{0, 999}, 1000, {true, 0, 999}},
      {{0, 1000}, 1000, {true, 0, 999}},
      {{0, kMax}, 1000, {true, 0, 999}},
      {{kNone, 1000}, 1000, {true, 0, 999}},
      {{kNone, 1001}, 1000, {true, 0, 999}},
      {{kNone, kMax}, 1000, {true, 0, 999}},
      {{kNone, 5}, 1, {true, 0, 0}},
      {{0, kNone}, kMax, {true, 0, kMax - 1}},
      {{kNone, kMax}, kMax, {true, 0, kMax - 1}},
      {{1000, kNone}, 1000, kUnsatisfiable},
      {{1000, 2000}, 1000, kUnsatisfiable},
      {{kMax, kNone}, 1000, kUnsatisfiable},
      {{kNone, 0}, 1000, kUnsatisfiable},
      // an empty file satisfies no range
      {{0, kNone}, 0, kUnsatisfiable},
      {{0, 0}, 0, kUnsatisfiable},
      {{kNone, 5}, 0, kUnsatisfiable},
  };
  for (const auto& row : rows) {
    // A missing end is printed as -1, which no row uses as a real position.
    SCOPED_TRACE(testing::Message() << row.Range.First.value_or(-1) << "-" << row.Range.Last.value_or(-1) << " of "
                                    << row.Length);
    const NormalizedRange range = NormalizeRange(row.Range, row.Length);
    EXPECT_EQ(range, row.Expected);
    // Both ends count, so 900 to 999 gives 999 - 900 + 1 = 100. The kMax rows reach kMax - 1 + 1,
    // which still fits into 64 bits. An unsatisfiable range has length 0.
    EXPECT_EQ(range.Length(), row.Expected.Satisfiable ? row.Expected.Last - row.Expected.First + 1 : 0);
  }
}

// Runs reading and fitting one after the other, as a request would. "bytes=1000-" and
// "bytes=0-9,20-29" both yield no bytes, but only the first counts as a range request.
TEST(ByteRangeTest, AThousandByteFile) {
  struct Row {
    const char* Value;
    bool RangeRequest;
    NormalizedRange Expected;
  };
  const Row rows[] = {
      {"bytes=0-99", true, {true, 0, 99}},
      {"bytes=-100", true, {true, 900, 999}},
      {"bytes=900-", true, {true, 900, 999}},
      {"bytes=900-5000", true, {true, 900, 999}},
      {"bytes=1000-", true, {}},
      {"bytes=-0", true, {}},
      {"bytes=0-9,20-29", false, {}},
      {"bytes=5-2", false, {}},
      {"items=0-9", true, {true, 0, 9}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Value);
    const auto range = ReadRangeRequest("GET", HeadersOf({{"Range", row.Value}}));
    // Stops the test on a mismatch; rows that rightly have no request end here, with nothing to
    // normalise.
    ASSERT_EQ(range.has_value(), row.RangeRequest);
    if (range) {
      EXPECT_EQ(NormalizeRange(*range, 1000), row.Expected);
    }
  }
}

// True means the range is still honoured. A tag must match exactly and be strong; a date keeps the
// range unless Last-Modified is later. A header that is neither is ignored, which also keeps the
// range, so a list of tags passes whether or not it holds the right one.
TEST(ByteRangeTest, IfRange) {
  // The quotes are part of the tag and take part in the comparison.
  constexpr std::string_view kTag = "\"1d498c01db304d2\"";
  const system_clock::time_point lastModified = sys_days{2018y / 12 / 21};
  // A fixed current time, a week after Last-Modified, places the two-digit year 18 in 2018
  // whatever the real clock says.
  const system_clock::time_point now = sys_days{2018y / 12 / 28};
  struct Row {
    const char* Name;
    Lines Headers;
    bool Keeps;
  };
  const Row rows[] = {
      {"none", {}, true},
      {"the tag", {{"If-Range", kTag}}, true},
      {"the tag with blanks around", {{"If-Range", " \"1d498c01db304d2\"\t"}}, true},
      {"name in another case", {{"if-range", "\"other\""}}, false},
      {"another tag", {{"If-Range", "\"other\""}}, false},
      {"the tag marked weak", {{"If-Range", "W/\"1d498c01db304d2\""}}, false},
      {"date at Last-Modified", {{"If-Range", "Fri, 21 Dec 2018 00:00:00 GMT"}}, true},
      {"date after it", {{"If-Range", "Sat, 22 Dec 2018 00:00:00 GMT"}}, true},
      {"date after now", {{"If-Range", "Sat, 01 Jan 2050 00:00:00 GMT"}}, true},
      {"date a second before", {{"If-Range", "Thu, 20 Dec 2018 23:59:59 GMT"}}, false},
      {"asctime date before", {{"If-Range", "Thu Dec 20 23:59:59 2018"}}, false},
      {"two-digit year placed by now", {{"If-Range", "Thursday, 20-Dec-18 23:59:59 GMT"}}, false},
      // ignored: neither a date nor one tag
      {"*", {{"If-Range", "*"}}, true},
      {"a list of tags", {{"If-Range", "\"other\", \"1d498c01db304d2\""}}, true},
      {"unquoted word", {{"If-Range", "other"}}, true},
      {"empty", {{"If-Range", ""}}, true},
      {"two lines", {{"If-Range", "\"other\""}, {"If-Range", "\"other\""}}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(IfRangeKeepsRange(HeadersOf(row.Headers), kTag, lastModified, now), row.Keeps);
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
