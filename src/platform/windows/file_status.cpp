#include "platform/file_status.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform::Detail {

bool QueryNativeFileStatus(const std::string& path, FileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  const DWORD attributes = data.dwFileAttributes;
  status.Exists = true;
  status.IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.IsRegularFile = !status.IsDirectory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  status.Length = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC already.
  status.LastWriteTime.Ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
  status.Hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  status.System = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  return true;
}

}  // namespace Orvane::Platform::Detail
