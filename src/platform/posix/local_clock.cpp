#include "platform/local_clock.h"

#include <time.h>

namespace Orvane::Platform {

std::int64_t UtcOffsetSecondsAt(std::int64_t unixSeconds) {
  // localtime_r need not look at TZ again; tzset does, so a changed zone takes effect.
  ::tzset();
  const auto moment = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (::localtime_r(&moment, &local) == nullptr) {
    return 0;
  }
  return local.tm_gmtoff;
}

SystemClockReading ReadSystemClock() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec, now.tv_nsec};
}

}  // namespace Orvane::Platform
