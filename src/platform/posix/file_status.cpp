#include "platform/file_status.h"

#include <sys/stat.h>

#include <string>

namespace Orvane::Platform {

FileStatus QueryFileStatus(std::string_view path) noexcept {
  FileStatus status;
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return status;
  }
  try {
    const std::string text(path);
    struct stat info {};
    if (::stat(text.c_str(), &info) != 0) {
      return status;
    }
    status.Exists = true;
    status.IsDirectory = S_ISDIR(info.st_mode);
    status.IsRegularFile = S_ISREG(info.st_mode);
    status.Length = static_cast<std::int64_t>(info.st_size);
#if defined(__APPLE__)
    status.LastWriteTime = FileTimeFromUnix(info.st_mtimespec.tv_sec, info.st_mtimespec.tv_nsec);
#else
    status.LastWriteTime = FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
#endif
  } catch (...) {
    // Out of memory for the path text: counts as a path that cannot be queried.
  }
  return status;
}

}  // namespace Orvane::Platform
