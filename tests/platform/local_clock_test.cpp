#include "platform/local_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/date_time_ticks.h"

#if !defined(_WIN32)
#include <time.h>

#include "testing/scoped_environment.h"

namespace Orvane::Platform {
namespace {

using Core::kTicksPerSecond;
using Core::TicksFromDateTime;

struct Civil {
  int year, month, day, hour, minute, second;
  std::int64_t Ticks() const { return TicksFromDateTime(year, month, day, hour, minute, second); }
  // The instant at which a UTC clock shows this date and time, in seconds since 1970.
  std::int64_t AsUtcSeconds() const { return (Ticks() - Core::kUnixEpochTicks) / kTicksPerSecond; }
};

// Sets TZ for the length of a scope and has the C library read it again each way.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    variable_.emplace("TZ", zone);
    ::tzset();
  }
  ~ScopedTimeZone() {
    variable_.reset();
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<Testing::ScopedEnvironmentVariable> variable_;
};

bool ZoneInstalled(const std::string& zone) {
  return zone == "UTC" || std::filesystem::exists("/usr/share/zoneinfo/" + zone);
}

#define SKIP_WITHOUT_ZONE(zone)                                                                        \
  if (!ZoneInstalled(zone)) {                                                                          \
    GTEST_SKIP() << "time-zone file /usr/share/zoneinfo/" << (zone) << " is missing (install tzdata)"; \
  }

TEST(LocalClock, WallClockOfZones) {
  const struct Row {
    const char* zone;
    Civil utc;
    Civil local;
    std::int64_t offset;
  } rows[] = {
      {"UTC", {2025, 1, 1, 12, 0, 0}, {2025, 1, 1, 12, 0, 0}, 0},
      {"Europe/Berlin", {2025, 1, 1, 11, 0, 0}, {2025, 1, 1, 12, 0, 0}, 3600},
      {"Europe/Berlin", {2025, 7, 1, 10, 0, 0}, {2025, 7, 1, 12, 0, 0}, 7200},
      {"America/New_York", {2025, 1, 1, 17, 0, 0}, {2025, 1, 1, 12, 0, 0}, -18000},
      {"America/New_York", {2025, 1, 1, 3, 0, 0}, {2024, 12, 31, 22, 0, 0}, -18000},
      {"Asia/Kolkata", {2018, 12, 20, 18, 30, 0}, {2018, 12, 21, 0, 0, 0}, 19800},
      {"Asia/Kathmandu", {2018, 12, 20, 18, 15, 0}, {2018, 12, 21, 0, 0, 0}, 20700},
      // A daylight-saving delta of half an hour.
      {"Australia/Lord_Howe", {2025, 1, 1, 1, 0, 0}, {2025, 1, 1, 12, 0, 0}, 39600},
      {"Australia/Lord_Howe", {2025, 7, 1, 1, 30, 0}, {2025, 7, 1, 12, 0, 0}, 37800},
  };
  std::string missing;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.zone) + " " + Core::TickText(row.local.Ticks()));
    if (!ZoneInstalled(row.zone)) {
      missing += std::string(" ") + row.zone;
      continue;
    }
    ScopedTimeZone zone(row.zone);
    EXPECT_EQ(UtcOffsetSecondsAt(row.utc.AsUtcSeconds()), row.offset);
    EXPECT_EQ(LocalTicksAt(row.utc.AsUtcSeconds(), 0), row.local.Ticks());
    EXPECT_EQ(LocalTicksAt(row.utc.AsUtcSeconds(), 123456789), row.local.Ticks() + 1234567);
  }
  if (!missing.empty()) {
    GTEST_SKIP() << "rows not checked, time-zone files missing (install tzdata):" << missing;
  }
}

TEST(LocalClock, SameInstantInTwoZonesDiffersByTheirOffsets) {
  SKIP_WITHOUT_ZONE("Europe/Berlin");
  SKIP_WITHOUT_ZONE("America/New_York");
  const std::int64_t instant = Civil{2025, 1, 1, 11, 0, 0}.AsUtcSeconds();
  std::int64_t berlin = 0;
  std::int64_t newYork = 0;
  {
    ScopedTimeZone zone("Europe/Berlin");
    berlin = LocalTicksAt(instant, 0);
  }
  {
    ScopedTimeZone zone("America/New_York");
    newYork = LocalTicksAt(instant, 0);
  }
  EXPECT_EQ(berlin - newYork, 6 * 3600 * kTicksPerSecond);
}

// In 2024 Berlin left daylight saving at 01:00 UTC on 27 October (03:00 summer time became
// 02:00 winter time) and entered it at 01:00 UTC on 31 March (02:00 became 03:00).
TEST(LocalClock, FollowsTheWallClockAcrossDaylightSavingChanges) {
  SKIP_WITHOUT_ZONE("Europe/Berlin");
  ScopedTimeZone zone("Europe/Berlin");

  // The repeated hour: the same wall-clock time twice, an hour apart.
  const std::int64_t firstPass = Civil{2024, 10, 27, 0, 30, 0}.AsUtcSeconds();
  const std::int64_t secondPass = Civil{2024, 10, 27, 1, 30, 0}.AsUtcSeconds();
  EXPECT_EQ(LocalTicksAt(firstPass, 0), (Civil{2024, 10, 27, 2, 30, 0}.Ticks()));
  EXPECT_EQ(LocalTicksAt(secondPass, 0), LocalTicksAt(firstPass, 0));

  // A later start inside the second pass gets a smaller count than an earlier one in the first.
  const std::int64_t lateFirst = Civil{2024, 10, 27, 0, 45, 0}.AsUtcSeconds();
  const std::int64_t earlySecond = Civil{2024, 10, 27, 1, 15, 0}.AsUtcSeconds();
  EXPECT_LT(LocalTicksAt(earlySecond, 0), LocalTicksAt(lateFirst, 0));

  // The clock goes back at the change itself.
  const std::int64_t change = Civil{2024, 10, 27, 1, 0, 0}.AsUtcSeconds();
  EXPECT_EQ(LocalTicksAt(change - 1, 0), (Civil{2024, 10, 27, 2, 59, 59}.Ticks()));
  EXPECT_EQ(LocalTicksAt(change, 0), (Civil{2024, 10, 27, 2, 0, 0}.Ticks()));

  // When daylight saving begins, one second later is one hour and one second further on.
  const std::int64_t spring = Civil{2024, 3, 31, 1, 0, 0}.AsUtcSeconds();
  EXPECT_EQ(LocalTicksAt(spring - 1, 0), (Civil{2024, 3, 31, 1, 59, 59}.Ticks()));
  EXPECT_EQ(LocalTicksAt(spring, 0), (Civil{2024, 3, 31, 3, 0, 0}.Ticks()));
}

TEST(LocalClock, NowIsTheSystemClockPlusTheOffset) {
  SKIP_WITHOUT_ZONE("Asia/Kolkata");
  ScopedTimeZone zone("Asia/Kolkata");
  const auto ticksOf = [](std::chrono::system_clock::time_point moment) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch());
    return Core::kUnixEpochTicks + sinceEpoch.count() / 100 + 19800 * kTicksPerSecond;
  };
  const std::int64_t before = ticksOf(std::chrono::system_clock::now());
  const std::int64_t now = LocalNowTicks();
  const std::int64_t after = ticksOf(std::chrono::system_clock::now());
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace Orvane::Platform
#endif
