#pragma once
// A file opened for reading only, closed when the stream is destroyed.
//
// Other processes may read and write the file while it is open but not delete it (Windows;
// elsewhere the system never stops a removal). The handle is not inherited by child processes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvane::Platform {

class ReadStream {
 public:
  // Opens the existing file at `path`; fails by the error table with the path.
  static ReadStream Open(std::string_view path);

  ReadStream(ReadStream&& other) noexcept;
  ReadStream& operator=(ReadStream&& other) noexcept;
  ReadStream(const ReadStream&) = delete;
  ReadStream& operator=(const ReadStream&) = delete;
  ~ReadStream();

  // Fills the front of `buffer`; returns how many bytes it read, 0 at the end of the file.
  std::size_t Read(std::span<std::byte> buffer);
  // Moves to `offset` bytes from the start of the file.
  void Seek(std::uint64_t offset);
  const std::string& Path() const noexcept { return path_; }

 private:
  ReadStream(std::intptr_t handle, std::string path) noexcept : handle_(handle), path_(std::move(path)) {}
  void Close() noexcept;

  // A file descriptor, or a HANDLE on Windows; -1 (also INVALID_HANDLE_VALUE) when closed.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_;
  std::string path_;
};

}  // namespace Orvane::Platform
