#include "staticfiles/last_modified.h"

#include <cstdint>

namespace Orvane::StaticFiles {

namespace {

using namespace std::chrono;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01, where the system clock counts from.
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;

// Floor division: a time before 1601 drops its fraction towards the past as well.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

Platform::FileTimeUtc LastModifiedTime(Platform::FileTimeUtc lastWrite) noexcept {
  return {FloorDiv(lastWrite.Ticks, kTicksPerSecond) * kTicksPerSecond};
}

system_clock::time_point ToSystemTime(Platform::FileTimeUtc time) noexcept {
  // Whole seconds first, so that the sum cannot overflow, then the clock's range.
  const std::int64_t unixSeconds = FloorDiv(time.Ticks, kTicksPerSecond) - kUnixEpochSeconds;
  const std::int64_t fractionTicks = time.Ticks - FloorDiv(time.Ticks, kTicksPerSecond) * kTicksPerSecond;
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
                                  duration_cast<system_clock::duration>(Ticks{fractionTicks})};
}

}  // namespace Orvane::StaticFiles
