/*
 * Creates one directory and answers 0 or a Windows error code; a path with an embedded NUL is
 * refused, since the system would read it cut short.
 */
#include "platform/directory.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

int CreateSingleDirectory(std::string_view path) noexcept {
  if (path.find('\0') != std::string_view::npos) {
    return ERROR_INVALID_NAME;
  }
  try {
    return ::CreateDirectoryW(SystemPath(path).c_str(), nullptr) ? 0 : static_cast<int>(::GetLastError());
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace Orvane::Platform
