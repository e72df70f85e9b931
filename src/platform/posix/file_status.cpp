#include "platform/file_status.h"

#include <sys/stat.h>

namespace Orvane::Platform::Detail {

bool QueryNativeFileStatus(const char* path, std::size_t /*length*/, FileStatus& status) {
  struct stat info {};
  if (::stat(path, &info) != 0) {
    return false;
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
  return true;
}

}  // namespace Orvane::Platform::Detail
