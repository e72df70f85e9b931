#include "platform/process.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <string_view>

#include "core/errors.h"
#include "platform/process_command_line.h"
#include "platform/process_start_error.h"

namespace Orvane::Platform {

namespace {

std::wstring Widen(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// The system's own text for an error code, in the default language, if it has one.
std::optional<std::string> SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    return std::nullopt;
  }
  std::string text = Narrow(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  return text;
}

std::wstring CurrentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(size, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(size, directory.data());
  directory.resize(written < size ? written : 0);
  return directory;
}

// Processes are created one at a time: the started program inherits every inheritable
// handle that exists at that moment, and the lock keeps the creations from overlapping.
std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Process::~Process() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
  }
}

std::unique_ptr<Process> Process::Start(const ProcessStartInfo& startInfo) {
  if (startInfo.FileName.empty()) {
    throw Core::InvalidOperationException(std::string(kNoFileNameMessage));
  }
  std::wstring commandLine = Widen(BuildCommandLine(startInfo.FileName, startInfo.Arguments));
  const DWORD flags = startInfo.CreateNoWindow ? CREATE_NO_WINDOW : 0;

  PROCESS_INFORMATION created{};
  DWORD error = 0;
  BOOL ok = FALSE;
  {
    std::lock_guard<std::mutex> guard(CreationLock());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring directory = CurrentDirectory();
    ::SetLastError(0);
    ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &created);
    error = ::GetLastError();
    if (ok) {
      if (created.hThread != nullptr && created.hThread != INVALID_HANDLE_VALUE) {
        ::CloseHandle(created.hThread);
      }
    }
  }
  if (!ok) {
    throw Core::Win32Exception(static_cast<int>(error), ProcessStartErrorMessage(error, SystemMessage(error)));
  }
  if (created.hProcess == nullptr || created.hProcess == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return std::unique_ptr<Process>(new Process(static_cast<int>(created.dwProcessId), created.hProcess));
}

}  // namespace Orvane::Platform
