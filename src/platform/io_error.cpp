#include "platform/io_error.h"

#include <string>

#include "core/errors.h"

namespace Orvane::Platform {

namespace {

std::string Quote(std::string_view before, std::string_view path, std::string_view after) {
  std::string text(before);
  text += path;
  text += after;
  return text;
}

// Wraps the concrete type in the pointer, so a later rethrow can still be caught as that type and
// not just as a common base.
template <typename Kind>
std::exception_ptr Make(std::string text) {
  return std::make_exception_ptr(Kind(std::move(text)));
}

}  // namespace

std::exception_ptr IoErrorFromCode(int code, std::string_view path, std::string_view systemMessage) {
  using namespace IoErrorCodes;
  const bool hasPath = !path.empty();
  switch (code) {
    case FileNotFound:
      return Make<Core::FileNotFoundException>(hasPath ? Quote("Could not find file '", path, "'.")
                                                       : "Unable to find the specified file.");
    case PathNotFound:
      return Make<Core::DirectoryNotFoundException>(hasPath ? Quote("Could not find a part of the path '", path, "'.")
                                                            : "Could not find a part of the path.");
    case AccessDenied:
      return Make<Core::UnauthorizedAccessException>(hasPath ? Quote("Access to the path '", path, "' is denied.")
                                                             : "Access to the path is denied.");
    case SharingViolation:
      return Make<Core::IOException>(
          hasPath
              ? Quote("The process cannot access the file '", path, "' because it is being used by another process.")
              : "The process cannot access the file because it is being used by another process.");
    case FileExists:
      if (hasPath) {
        return Make<Core::IOException>(Quote("The file '", path, "' already exists."));
      }
      break;
    case AlreadyExists:
      if (hasPath) {
        return Make<Core::IOException>(
            Quote("Cannot create '", path, "' because a file or directory with the same name already exists."));
      }
      break;
    case PathTooLong:
      return Make<Core::PathTooLongException>(
          hasPath ? Quote("The path '", path, "' is too long, or a component of the specified path is too long.")
                  : "The specified file name or path is too long, or a component of the specified path is too long.");
    case OperationAborted:
      return Make<Core::OperationCanceledException>("The operation was canceled.");
    default:
      break;
  }
  std::string text(systemMessage);
  if (hasPath) {
    text += Quote(" : '", path, "'");
  }
  return Make<Core::IOException>(std::move(text));
}

void ThrowIoError(int nativeError, std::string_view path, IoAction action) {
  std::rethrow_exception(IoErrorFromNative(nativeError, path, action));
}

}  // namespace Orvane::Platform
