#include "staticfiles/last_modified.h"

#include <cstdint>
#include <limits>

#include "core/date_time_ticks.h"

namespace Orvane::StaticFiles {

namespace {

using namespace std::chrono;

using Core::kTicksPerSecond;
// Seconds from 1601-01-01 to 1970-01-01, where the system clock counts from.
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;

// Whole seconds and the ticks beyond them, the fraction never negative: a time before 1601
// drops its fraction towards the past as well.
constexpr std::int64_t WholeSeconds(std::int64_t ticks) {
  return ticks / kTicksPerSecond - (ticks % kTicksPerSecond < 0 ? 1 : 0);
}
constexpr std::int64_t FractionTicks(std::int64_t ticks) {
  const std::int64_t rest = ticks % kTicksPerSecond;
  return rest < 0 ? rest + kTicksPerSecond : rest;
}

}  // namespace

Platform::FileTimeUtc LastModifiedTime(Platform::FileTimeUtc lastWrite) noexcept {
  // The first second of the range cannot go down to a whole second: it goes up instead.
  if (lastWrite.Ticks < std::numeric_limits<std::int64_t>::min() + kTicksPerSecond) {
    return {lastWrite.Ticks - lastWrite.Ticks % kTicksPerSecond};
  }
  return {lastWrite.Ticks - FractionTicks(lastWrite.Ticks)};
}

system_clock::time_point ToSystemTime(Platform::FileTimeUtc time) noexcept {
  // Whole seconds first, so that nothing overflows, then the clock's range.
  const std::int64_t unixSeconds = WholeSeconds(time.Ticks) - kUnixEpochSeconds;
  const auto lowest = floor<seconds>(system_clock::time_point::min()) + seconds{1};
  const auto highest = floor<seconds>(system_clock::time_point::max());
  if (unixSeconds <= lowest.time_since_epoch().count()) {
    return system_clock::time_point::min();
  }
  if (unixSeconds >= highest.time_since_epoch().count()) {
    return system_clock::time_point::max();
  }
  using Ticks = duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
  return system_clock::time_point{duration_cast<system_clock::duration>(seconds{unixSeconds}) +
                                  duration_cast<system_clock::duration>(Ticks{FractionTicks(time.Ticks)})};
}

}  // namespace Orvane::StaticFiles
