/*
 * Reads a file through a Win32 handle that is stored as an integer. Open passes the handle and the
 * path to the stream it returns; the path is kept so that later errors from Read and Seek can name
 * the file.
 */
#include "platform/read_stream.h"

#include <windows.h>

#include <utility>

#include "platform/io_error.h"
#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

namespace {
HANDLE Handle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

ReadStream ReadStream::Open(std::string_view path) {
  std::string text(path);
  // The system call takes NUL-terminated text and would open whatever the part before the NUL
  // names.
  if (text.find('\0') != std::string::npos) {
    ThrowIoError(ERROR_FILE_NOT_FOUND, path);
  }
  // Readers and writers may share the file, a delete may not; a handle made without security
  // attributes is not inherited by child processes.
  const HANDLE handle = ::CreateFileW(SystemPath(text).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ThrowIoError(LastNativeError(), path);
  }
  return ReadStream(reinterpret_cast<std::intptr_t>(handle), std::move(text));
}

void ReadStream::Close() noexcept {
  // The marker makes a second Close do nothing, so the handle is not closed twice.
  if (handle_ != kClosed) {
    ::CloseHandle(Handle(handle_));
    handle_ = kClosed;
  }
}

std::size_t ReadStream::Read(std::span<std::byte> buffer) {
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; callers must expect fewer
  // bytes than the buffer holds.
  const DWORD wanted = buffer.size() < 0x40000000u ? static_cast<DWORD>(buffer.size()) : 0x40000000u;
  DWORD count = 0;
  if (!::ReadFile(Handle(handle_), buffer.data(), wanted, &count, nullptr)) {
    const DWORD error = ::GetLastError();
    // A pipe whose writer has closed reports an error, which here means the end of the data just
    // as a count of 0 does.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
      return 0;
    }
    ThrowIoError(static_cast<int>(error), path_);
  }
  return count;
}

void ReadStream::Seek(std::uint64_t offset) {
  LARGE_INTEGER distance{};
  // The system's offset is signed; without the cap a huge offset would turn negative.
  distance.QuadPart = offset > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(Handle(handle_), distance, nullptr, FILE_BEGIN)) {
    ThrowIoError(LastNativeError(), path_);
  }
}

}  // namespace Orvane::Platform
