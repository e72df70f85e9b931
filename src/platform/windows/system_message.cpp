/*
 * Fetches the system's text for an error code as trimmed UTF-8, with a numbered fallback for codes
 * that have none.
 */
#include "platform/windows/system_message.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

std::optional<std::string> SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and stores its address in `buffer`, hence the cast and the
  // LocalFree. Inserts such as %1 stay as they are, because no arguments are passed.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) {
    text.assign(buffer, length);
  }
  if (buffer != nullptr) {
    ::LocalFree(buffer);
  }
  while (!text.empty() && text.back() <= L' ') {
    text.pop_back();
  }
  if (text.empty()) {
    return std::nullopt;
  }
  return Narrow(text);
}

std::string SystemMessageOrUnknown(unsigned long code) {
  if (auto text = SystemMessage(code)) {
    return std::move(*text);
  }
  // The longest result has 26 characters, as the code is 32 bits wide here.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "Unknown error (0x%lx)", code);
  return buffer;
}

}  // namespace Orvane::Platform
