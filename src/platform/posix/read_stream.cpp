/*
 * Opens, reads, moves in and closes a file through a POSIX descriptor held in handle_. Open hands
 * descriptor and path to the stream, and the path then goes into later errors. Opening and reading
 * start again when a signal interrupts them.
 */
#include "platform/read_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/io_error.h"

namespace Orvane::Platform {

namespace {
int Descriptor(std::intptr_t handle) noexcept { return static_cast<int>(handle); }
}  // namespace

ReadStream ReadStream::Open(std::string_view path) {
  std::string text(path);
  if (text.find('\0') != std::string::npos) {
    // open would stop at the NUL and could open a different file.
    ThrowIoError(ENOENT, path);
  }
  int descriptor = -1;
  do {
    descriptor = ::open(text.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    ThrowIoError(errno, path);
  }
#if defined(POSIX_FADV_SEQUENTIAL)
  // Files are read front to back: let the system read ahead further. Only a hint.
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return ReadStream(descriptor, std::move(text));
}

void ReadStream::Close() noexcept {
  // Resetting handle_ makes a second Close do nothing.
  if (handle_ != kClosed) {
    ::close(Descriptor(handle_));
    handle_ = kClosed;
  }
}

std::size_t ReadStream::Read(std::span<std::byte> buffer) {
  // read returns a signed count, so larger requests are capped at SSIZE_MAX.
  const std::size_t wanted = buffer.size() < SSIZE_MAX ? buffer.size() : SSIZE_MAX;
  for (;;) {
    const ssize_t count = ::read(Descriptor(handle_), buffer.data(), wanted);
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      ThrowIoError(errno, path_);
    }
  }
}

void ReadStream::Seek(std::uint64_t offset) {
  // A larger offset would turn negative in the signed conversion below.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    ThrowIoError(EINVAL, path_);
  }
  if (::lseek(Descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    ThrowIoError(errno, path_);
  }
}

}  // namespace Orvane::Platform
