#include "platform/console.h"

#include <windows.h>

#include <string>

#include "platform/console_text.h"
#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

namespace {

// A console takes the text as UTF-16, so every character shows whatever the code page.
void WriteToConsole(HANDLE handle, const std::wstring& text) {
  const wchar_t* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const DWORD chunk = left < 0x4000 ? static_cast<DWORD>(left) : 0x4000;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0) {
      return;  // a closed console loses the line; nothing else can be done
    }
    data += written;
    left -= written;
  }
}

// A pipe or a file takes bytes in the console's output code page, as a reader of the console's
// output expects; a process without a console writes in the system's OEM code page, the
// console's default.
void WriteToFile(HANDLE handle, const std::wstring& text) {
  UINT codePage = ::GetConsoleOutputCP();
  if (codePage == 0) {
    codePage = ::GetOEMCP();
  }
  std::string bytes;
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    const int length = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
      return;
    }
    bytes.resize(static_cast<std::size_t>(length));
    ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left < 0x40000000u ? static_cast<DWORD>(left) : 0x40000000u;
    DWORD written = 0;
    if (!::WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
      return;  // a closed pipe loses the line
    }
    data += written;
    left -= written;
  }
}

}  // namespace

void WriteConsoleLine(ConsoleStream stream, std::string_view text) {
  const std::wstring line = Widen(ConsoleLineText(text));
  std::lock_guard lock(ConsoleStreamLock(stream));
  const HANDLE handle = ::GetStdHandle(stream == ConsoleStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return;  // no such stream: the process was started without it
  }
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    WriteToConsole(handle, line);
  } else {
    WriteToFile(handle, line);
  }
}

}  // namespace Orvane::Platform
