#include "platform/file_status.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform::Detail {

namespace {

std::int64_t Combine(DWORD high, DWORD low) noexcept {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

void Fill(FileStatus& status, DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& lastWrite) noexcept {
  status.Exists = true;
  status.IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.IsRegularFile = !status.IsDirectory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  status.Length = Combine(sizeHigh, sizeLow);
  // FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC already.
  status.LastWriteTime.Ticks = Combine(lastWrite.dwHighDateTime, lastWrite.dwLowDateTime);
  status.Hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  status.System = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
}

}  // namespace

bool QueryNativeFileStatus(const char* path, std::size_t length, FileStatus& status) {
  const std::wstring systemPath = SystemPath(std::string_view(path, length));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(systemPath.c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    Fill(status, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
    return true;
  }
  // A symbolic link or junction describes itself; what it points to is what a read would
  // open, so ask the target (opening it with no access right reads only its attributes).
  const HANDLE target = ::CreateFileW(systemPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    return false;  // a dangling link: nothing is there
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(target, &info) != 0;
  ::CloseHandle(target);
  if (known) {
    Fill(status, info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime);
  }
  return known;
}

}  // namespace Orvane::Platform::Detail
