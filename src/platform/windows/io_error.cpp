#include "platform/io_error.h"

#include <windows.h>

#include <string>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

namespace {

// The system's message for a code, without its line end; some codes have none (socket codes
// under some systems), and those get a text of our own.
std::string SystemMessage(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) {
    text.assign(buffer, length);
  }
  if (buffer != nullptr) {
    ::LocalFree(buffer);
  }
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    return "Unknown error (" + std::to_string(code) + ")";
  }
  return Narrow(text);
}

}  // namespace

// The system's codes are the table's codes; only the message of the others is looked up.
std::exception_ptr IoErrorFromNative(int nativeError, std::string_view path, IoAction) {
  return IoErrorFromCode(nativeError, path, SystemMessage(nativeError));
}

int LastNativeError() noexcept { return static_cast<int>(::GetLastError()); }

}  // namespace Orvane::Platform
