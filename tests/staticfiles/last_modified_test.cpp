/*
 * Follows a file's write time, counted in ticks of 100 nanoseconds since 1601, on its way to the
 * Last-Modified header: cut to the whole second, moved to the system clock, then written as an
 * HTTP date. The rows favour the ends of the 64-bit range, where rounding or a change of epoch
 * could overflow.
 */
#include "staticfiles/last_modified.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "http/http_date.h"

namespace Orvane::StaticFiles {
namespace {

using namespace std::chrono;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// 2018-12-21 00:00:00 UTC in ticks since 1601.
constexpr std::int64_t kDec21 = 131'898'240'000'000'000;
// 1970-01-01 00:00:00 UTC in ticks since 1601.
constexpr std::int64_t kUnixEpoch = 116'444'736'000'000'000;

TEST(LastModifiedTest, DropsTheFractionOfTheSecond) {
  struct Row {
    std::int64_t Ticks;
    std::int64_t Expected;
  };
  // A second is 10'000'000 ticks. Plain division would round -1 up to 0, hence the row that
  // expects -10'000'000.
  const Row rows[] = {
      {kDec21 + 5'000'000, kDec21},
      {kDec21 + 9'999'999, kDec21},
      {kDec21, kDec21},
      {0, 0},
      {9'999'999, 0},
      {-1, -10'000'000},  // before 1601: towards the past
      {-10'000'000, -10'000'000},
      {kMax, kMax - kMax % 10'000'000},
      {kMin, kMin - kMin % 10'000'000},  // no whole second below it holds: the one above
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Ticks);
    EXPECT_EQ(LastModifiedTime({row.Ticks}).Ticks, row.Expected);
  }
}

TEST(LastModifiedTest, OnTheSystemClock) {
  struct Row {
    std::int64_t Ticks;
    system_clock::time_point Expected;
  };
  const system_clock::time_point epoch{};
  // The casts turn 100 ns into the clock's own unit; on a clock that counts microseconds they give
  // 0.
  const Row rows[] = {
      {kUnixEpoch, epoch},
      {kUnixEpoch + 1, epoch + duration_cast<system_clock::duration>(nanoseconds{100})},
      {kUnixEpoch - 1, epoch - duration_cast<system_clock::duration>(nanoseconds{100})},
      {kDec21, sys_days{2018y / 12 / 21}},
      {kMax, system_clock::time_point::max()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Ticks);
    EXPECT_EQ(ToSystemTime({row.Ticks}), row.Expected);
  }
  // Times beyond the clock's range (where it counts nanoseconds) are held at its ends, never
  // wrapped to the other side.
  const auto dec21 = ToSystemTime({kDec21});
  // A nanosecond clock reaches about 292 years either side of 1970, so tick 0, the year 1601,
  // already lies before its start.
  for (const std::int64_t early : {kMin, kMin + 1, std::int64_t{0}}) {
    SCOPED_TRACE(early);
    // Only the order is checked, which holds whatever unit the clock counts in.
    EXPECT_LT(ToSystemTime({early}), dec21);
  }
  for (const std::int64_t late : {kMax, kMax - 1, kMax - 10'000'000}) {
    SCOPED_TRACE(late);
    EXPECT_GT(ToSystemTime({late}), dec21);
  }
}

TEST(LastModifiedTest, LastModifiedHeaderOfAFileWrittenMidSecond) {
  // 2018-12-21 00:00:00.5 UTC.
  const Platform::FileTimeUtc written{kDec21 + 5'000'000};
  char buffer[Http::kHttpDateLength];
  EXPECT_EQ(Http::FormatHttpDate(ToSystemTime(LastModifiedTime(written)), buffer), "Fri, 21 Dec 2018 00:00:00 GMT");
  // The date read back equals the cut time exactly; uncut, the file would seem half a second newer
  // than its own header.
  EXPECT_EQ(ToSystemTime(LastModifiedTime(written)), Http::ParseHttpDate("Fri, 21 Dec 2018 00:00:00 GMT"));
}

}  // namespace
}  // namespace Orvane::StaticFiles
