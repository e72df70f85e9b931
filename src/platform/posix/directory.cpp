/*
 * Creates one directory level and returns 0 or an errno value instead of throwing.
 */
#include "platform/directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace Orvane::Platform {

int CreateSingleDirectory(std::string_view path) noexcept {
  // mkdir stops at the first NUL, so such a path would create a shorter name.
  if (path.find('\0') != std::string_view::npos) {
    return EINVAL;
  }
  try {
    const std::string text(path);
    return ::mkdir(text.c_str(), 0777) == 0 ? 0 : errno;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace Orvane::Platform
