/*
 * The answer is fixed when the program is compiled; other systems match no platform.
 */
#include "platform/os_platform.h"

namespace Orvane::Platform {

bool IsOSPlatform(OSPlatform platform) noexcept {
#if defined(__linux__)
  return platform == OSPlatform::Linux;
#elif defined(__APPLE__)
  return platform == OSPlatform::OSX;
#else
  static_cast<void>(platform);
  return false;
#endif
}

}  // namespace Orvane::Platform
