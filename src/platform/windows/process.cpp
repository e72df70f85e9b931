/*
 * Starts child processes and owns their process handles. Start builds the command line outside the
 * creation lock, then reads the current directory and creates the process under it. Failures are
 * reported after the lock is released, so looking up the message text does not hold up other
 * creations.
 */
#include "platform/process.h"

#include <windows.h>

#include <mutex>
#include <string_view>

#include "core/errors.h"
#include "platform/process_command_line.h"
#include "platform/process_start_error.h"
#include "platform/windows/process_creation_lock.h"
#include "platform/windows/system_message.h"
#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

namespace {

std::wstring CurrentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring directory(size, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(size, directory.data());
  // On success the count excludes the NUL and is below `size`. If the directory grew between the
  // two calls, the count is the size needed instead; the result is then empty, and Start passes
  // null so that the child takes the parent's directory.
  directory.resize(written < size ? written : 0);
  return directory;
}

}  // namespace

// Processes are created one at a time: the started program inherits every inheritable
// handle that exists at that moment, and the lock keeps the creations from overlapping.
std::mutex& ProcessCreationLock() {
  static std::mutex lock;
  return lock;
}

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
    std::lock_guard<std::mutex> guard(ProcessCreationLock());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring directory = CurrentDirectory();
    ::SetLastError(0);
    // The command line must be a writable buffer, as CreateProcessW may modify it. TRUE lets the
    // child inherit handles, which is why the lock is held here.
    ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &created);
    // Read at once, before closing the thread handle or another call can replace it.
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
  // The new object takes over the process handle, and its destructor closes it; that does not end
  // the child.
  return std::unique_ptr<Process>(new Process(static_cast<int>(created.dwProcessId), created.hProcess));
}

}  // namespace Orvane::Platform
