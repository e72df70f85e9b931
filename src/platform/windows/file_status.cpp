#include "platform/file_status.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

FileStatus QueryFileStatus(std::string_view path) noexcept {
  FileStatus status;
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return status;
  }
  try {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
      return status;
    }
    status.Exists = true;
    status.IsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.IsRegularFile = !status.IsDirectory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    status.Length = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                              data.nFileSizeLow);
    status.LastWriteTime.Ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    status.Hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    status.System = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  } catch (...) {
    // Out of memory for the path text: counts as a path that cannot be queried.
  }
  return status;
}

}  // namespace Orvane::Platform
