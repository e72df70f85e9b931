#include "platform/io_error.h"

#include <windows.h>

#include <string>

#include "platform/windows/system_message.h"

namespace Orvane::Platform {

namespace {

std::string MessageFor(int code) {
  return SystemMessage(static_cast<unsigned long>(code)).value_or("Unknown error (" + std::to_string(code) + ")");
}

}  // namespace

// The system's codes are the table's codes; only the message of the others is looked up.
std::exception_ptr IoErrorFromNative(int nativeError, std::string_view path, IoAction) {
  return IoErrorFromCode(nativeError, path, MessageFor(nativeError));
}

int LastNativeError() noexcept { return static_cast<int>(::GetLastError()); }

}  // namespace Orvane::Platform
