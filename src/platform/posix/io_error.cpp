#include "platform/io_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/errno_table.h"
#include "platform/file_status.h"
#include "platform/path.h"

namespace Orvane::Platform {

namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* PickMessage(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* PickMessage(const char* result, const char*) { return result; }

std::string SystemMessage(int error) {
  char buffer[256] = {};
  return PickMessage(::strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace

int TableCodeForErrno(int error, IoAction action, bool parentExists) noexcept {
  using namespace IoErrorCodes;
  switch (error) {
    case ENOENT:
      return parentExists ? FileNotFound : PathNotFound;
    case ENOTDIR:
      return PathNotFound;
    case EEXIST:
      return action == IoAction::CreateDirectory ? AlreadyExists : FileExists;
    case EACCES:
    case EPERM:
    case EROFS:
      return AccessDenied;
    case ENAMETOOLONG:
      return PathTooLong;
    case ECANCELED:
      return OperationAborted;
    case EBUSY:
    case ETXTBSY:
      return SharingViolation;
    default:
      return 0;
  }
}

std::exception_ptr IoErrorFromNative(int nativeError, std::string_view path, IoAction action) {
  // A missing name is "file not found" only when the folder that should hold it is there.
  bool parentExists = false;
  if (nativeError == ENOENT && !path.empty()) {
    parentExists = QueryFileStatus(ParentPath(path)).IsDirectory;
  }
  return IoErrorFromCode(TableCodeForErrno(nativeError, action, parentExists), path, SystemMessage(nativeError));
}

int LastNativeError() noexcept { return errno; }

}  // namespace Orvane::Platform
