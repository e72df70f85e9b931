#pragma once
// A file opened for reading only, closed when the stream is destroyed.
//
// Other processes may read and write the file while it is open but not delete it (Windows;
// elsewhere the system never stops a removal). The handle is not inherited by child processes.
//
// Opening never waits: only a regular file opens, and a name that is something else by the
// time it is opened (a named pipe, a device, a folder) fails as access refused instead of
// being waited on.
//
// ReadAt does not hold the calling thread while the disk is busy: what the system already
// holds in memory is read at once, and only the rest is left to a read thread (Linux and macOS)
// or to the system's overlapped I/O (Windows). The read threads start at the first read that
// needs one, never before. Only where neither can be had (no thread starts, no completion
// port) does a read wait for the disk where it was started.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace Orvane::Platform {

// Receives the end of a read that went on after ReadAt returned.
class IReadCompletion {
 public:
  // Called exactly once, on a read thread (Windows: the completion port's thread): `count`
  // bytes are at the front of the buffer (0: the end of the file), or `error` is set and
  // `count` is 0.
  virtual void OnReadCompleted(std::size_t count, std::exception_ptr error) noexcept = 0;

 protected:
  ~IReadCompletion() = default;
};

class ReadStream {
 public:
  // What ReadAt returns when the read goes on after it has returned.
  static constexpr std::size_t kPending = static_cast<std::size_t>(-1);
  // A file descriptor, or a HANDLE on Windows; -1 (also INVALID_HANDLE_VALUE) when closed.
  static constexpr std::intptr_t kClosed = -1;

  // Opens the existing file at `path`; fails by the error table with the path.
  static ReadStream Open(std::string_view path);

  ReadStream(ReadStream&& other) noexcept;
  ReadStream& operator=(ReadStream&& other) noexcept;
  ReadStream(const ReadStream&) = delete;
  ReadStream& operator=(const ReadStream&) = delete;
  ~ReadStream();

  // Fills the front of `buffer` from the current position, waiting for the disk; returns how
  // many bytes it read, 0 at the end of the file.
  std::size_t Read(std::span<std::byte> buffer);
  // Moves the position of Read to `offset` bytes from the start of the file.
  void Seek(std::uint64_t offset);

  // Reads at `offset` into the front of `buffer`, without waiting for the disk. Completed at
  // once: returns the count (0: the end of the file) and never calls `completion`. Otherwise
  // returns kPending and calls completion.OnReadCompleted exactly once, on another thread;
  // until then the stream stays where it is (not moved, not destroyed), the buffer stays lent
  // and no other read starts. An error at once is thrown.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer, IReadCompletion& completion);

  const std::string& Path() const noexcept { return path_; }

  // The one read that may be outstanding, as the system's read path keeps it. Laid out here
  // so that a read costs no allocation; each system's file gives `System` its meaning.
  struct PendingRead {
    alignas(8) unsigned char System[32];  // Windows: the OVERLAPPED, which must come first
    std::intptr_t Handle = kClosed;
    const std::string* Path = nullptr;  // for the error's text
    std::uint64_t Offset = 0;
    std::span<std::byte> Buffer;
    IReadCompletion* Completion = nullptr;
    PendingRead* Next = nullptr;  // the read threads' queue
  };

 private:
  ReadStream(std::intptr_t handle, std::string path) noexcept : handle_(handle), path_(std::move(path)) {}
  void Close() noexcept;

  std::intptr_t handle_;
  std::string path_;
  std::uint64_t position_ = 0;  // where Read goes on
  // What the system's read path has learnt of this file at its first ReadAt; each system's
  // file gives the values their meaning.
  std::uint8_t readPath_ = 0;
  PendingRead pending_;
};

}  // namespace Orvane::Platform
