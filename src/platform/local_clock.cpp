/*
 * Computes local time as ticks by combining a UTC reading with the zone offset looked up for that
 * same instant.
 */
#include "platform/local_clock.h"

#include "core/date_time_ticks.h"

namespace Orvane::Platform {

std::int64_t LocalTicksAt(std::int64_t unixSeconds, std::int64_t nanoseconds) {
  return Core::TicksFromUnixTime(unixSeconds, nanoseconds, UtcOffsetSecondsAt(unixSeconds));
}

// Reads the clock once, so seconds and nanoseconds belong together.
std::int64_t LocalNowTicks() {
  const SystemClockReading now = ReadSystemClock();
  return LocalTicksAt(now.unixSeconds, now.nanoseconds);
}

}  // namespace Orvane::Platform
