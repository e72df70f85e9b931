/*
 * Answers true for Windows and false for every other platform value.
 */
#include "platform/os_platform.h"

namespace Orvane::Platform {

bool IsOSPlatform(OSPlatform platform) noexcept { return platform == OSPlatform::Windows; }

}  // namespace Orvane::Platform
