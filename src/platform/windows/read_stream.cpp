#include "platform/read_stream.h"

#include <windows.h>

#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "platform/io_error.h"
#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

namespace {

static_assert(sizeof(OVERLAPPED) <= sizeof(ReadStream::PendingRead::System) &&
              alignof(OVERLAPPED) <= alignof(ReadStream::PendingRead));
static_assert(offsetof(ReadStream::PendingRead, System) == 0, "the OVERLAPPED leads to its read");

HANDLE Handle(std::intptr_t handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

DWORD Wanted(std::span<std::byte> buffer) noexcept {
  return buffer.size() < 0x40000000u ? static_cast<DWORD>(buffer.size()) : 0x40000000u;
}

OVERLAPPED* StartOverlapped(ReadStream::PendingRead& read, std::uint64_t offset) noexcept {
  auto* overlapped = new (read.System) OVERLAPPED{};
  overlapped->Offset = static_cast<DWORD>(offset);
  overlapped->OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// What ReadAt has learnt of a file.
enum ReadPath : std::uint8_t {
  kUnbound = 0,           // no ReadAt yet
  kAnswersAtOnce = 1,     // tied to the port; a read that completes at once reports nothing there
  kReportsEveryRead = 2,  // tied to the port, which hears of every read, also those done at once
  kReadsHere = 3,         // no port or no thread for it: reads wait where they start
};

// The completion port of every read stream, and the one thread that hands its reads' ends
// on. Both come into being at the first ReadAt.
class ReadCompletions {
 public:
  ~ReadCompletions() {
    if (thread_.joinable()) {
      ::PostQueuedCompletionStatus(port_, 0, kStop, nullptr);
      thread_.join();
    }
    if (port_ != nullptr) {
      ::CloseHandle(port_);
    }
  }

  // Ties `file` to the port, with a thread to take its reads' ends. False when either cannot
  // be had.
  bool Bind(HANDLE file) noexcept {
    std::lock_guard lock(mutex_);
    if (port_ == nullptr) {
      port_ = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
      if (port_ == nullptr) {
        return false;
      }
    }
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (...) {
        return false;
      }
    }
    return ::CreateIoCompletionPort(file, port_, kRead, 0) == port_;
  }

 private:
  static constexpr ULONG_PTR kRead = 1;
  static constexpr ULONG_PTR kStop = 2;

  void Run() noexcept {
    for (;;) {
      DWORD count = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      const BOOL ok = ::GetQueuedCompletionStatus(port_, &count, &key, &overlapped, INFINITE);
      if (overlapped == nullptr) {
        if (key == kStop || !ok) {
          return;
        }
        continue;
      }
      auto& read = *reinterpret_cast<ReadStream::PendingRead*>(overlapped);
      std::exception_ptr error;
      if (!ok) {
        const DWORD code = ::GetLastError();
        count = 0;
        if (code != ERROR_HANDLE_EOF) {
          try {
            error = IoErrorFromNative(static_cast<int>(code), *read.Path);
          } catch (...) {
            error = std::current_exception();
          }
        }
      }
      // The read's owner may end it the moment it hears of the end: nothing touches it after.
      read.Completion->OnReadCompleted(count, error);
    }
  }

  std::mutex mutex_;
  HANDLE port_ = nullptr;
  std::thread thread_;
};

ReadCompletions& Completions() {
  static ReadCompletions completions;
  return completions;
}

}  // namespace

ReadStream ReadStream::Open(std::string_view path) {
  std::string text(path);
  if (text.find('\0') != std::string::npos) {
    ThrowIoError(ERROR_FILE_NOT_FOUND, path);
  }
  // Readers and writers may share the file, a delete may not; a handle made without security
  // attributes is not inherited by child processes. Overlapped: a read that needs the disk
  // goes on without the thread that started it.
  const HANDLE handle =
      ::CreateFileW(SystemPath(text).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ThrowIoError(LastNativeError(), path);
  }
  // A named pipe or a device is refused as a folder is: access denied.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    ThrowIoError(ERROR_ACCESS_DENIED, path);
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
  // An event whose lowest bit is set keeps this read's end away from the completion port.
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    ThrowIoError(LastNativeError(), path_);
  }
  PendingRead read;
  OVERLAPPED* overlapped = StartOverlapped(read, position_);
  overlapped->hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event) | 1);
  DWORD count = 0;
  DWORD error = ERROR_SUCCESS;
  if (!::ReadFile(Handle(handle_), buffer.data(), Wanted(buffer), nullptr, overlapped)) {
    error = ::GetLastError();
  }
  if (error == ERROR_SUCCESS || error == ERROR_IO_PENDING) {
    error = ::GetOverlappedResult(Handle(handle_), overlapped, &count, TRUE) ? ERROR_SUCCESS : ::GetLastError();
  }
  ::CloseHandle(event);
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
    return 0;
  }
  if (error != ERROR_SUCCESS) {
    ThrowIoError(static_cast<int>(error), path_);
  }
  position_ += count;
  return count;
}

void ReadStream::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    ThrowIoError(ERROR_NEGATIVE_SEEK, path_);
  }
  position_ = offset;
}

std::size_t ReadStream::ReadAt(std::uint64_t offset, std::span<std::byte> buffer, IReadCompletion& completion) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    ThrowIoError(ERROR_NEGATIVE_SEEK, path_);
  }
  if (readPath_ == kUnbound) {
    if (!Completions().Bind(Handle(handle_))) {
      readPath_ = kReadsHere;
    } else {
      // A read that completes at once should answer at once and send nothing to the port; a
      // system that cannot promise that reports every read there.
      readPath_ = ::SetFileCompletionNotificationModes(
                      Handle(handle_), FILE_SKIP_COMPLETION_PORT_ON_SUCCESS | FILE_SKIP_SET_EVENT_ON_HANDLE)
                      ? kAnswersAtOnce
                      : kReportsEveryRead;
    }
  }
  if (readPath_ == kReadsHere) {
    Seek(offset);
    return Read(buffer);
  }
  pending_.Path = &path_;
  pending_.Offset = offset;
  pending_.Buffer = buffer;
  pending_.Completion = &completion;
  OVERLAPPED* overlapped = StartOverlapped(pending_, offset);
  // The system reads what its cache holds at once (the call succeeds) and leaves the rest to
  // the disk (ERROR_IO_PENDING), which then reports to the port.
  if (::ReadFile(Handle(handle_), buffer.data(), Wanted(buffer), nullptr, overlapped)) {
    if (readPath_ == kReportsEveryRead) {
      return kPending;
    }
    DWORD count = 0;
    if (!::GetOverlappedResult(Handle(handle_), overlapped, &count, FALSE)) {
      ThrowIoError(LastNativeError(), path_);
    }
    return count;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_IO_PENDING) {
    return kPending;
  }
  if (error == ERROR_HANDLE_EOF) {
    return 0;  // a failure at once reports nothing to the port
  }
  ThrowIoError(static_cast<int>(error), path_);
}

}  // namespace Orvane::Platform
