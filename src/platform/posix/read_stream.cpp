#include "platform/read_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/io_error.h"
#include "platform/posix/read_threads.h"

namespace Orvane::Platform {

namespace {

int Descriptor(std::intptr_t handle) noexcept { return static_cast<int>(handle); }

// What ReadAt has learnt of a file, and what it has told the system; bits.
enum ReadPath : std::uint8_t {
  kCannotTell = 1,  // the file system cannot read from memory alone: every read goes to a thread
  kAdvised = 2,     // the system has been told that the file is read front to back
};

// Files are read front to back: once a file takes more than one read, let the system read
// ahead further. Only a hint; a file that one read takes whole is spared the call.
void AdviseSequential(std::intptr_t handle, std::uint64_t offset, std::uint8_t& readPath) noexcept {
#if defined(POSIX_FADV_SEQUENTIAL)
  if (offset != 0 && (readPath & kAdvised) == 0) {
    readPath |= kAdvised;
    ::posix_fadvise(static_cast<int>(handle), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
#else
  (void)handle;
  (void)offset;
  (void)readPath;
#endif
}

std::size_t Wanted(std::span<std::byte> buffer) noexcept {
  return buffer.size() < SSIZE_MAX ? buffer.size() : SSIZE_MAX;
}

}  // namespace

ReadStream ReadStream::Open(std::string_view path) {
  std::string text(path);
  if (text.find('\0') != std::string::npos) {
    ThrowIoError(ENOENT, path);
  }
  // O_NONBLOCK: a named pipe without a writer, or a device, that took the file's place after
  // the lookup opens at once instead of holding the thread; the type test below then refuses
  // it. The flag changes nothing for a regular file (its reads never report would-block).
  int descriptor = -1;
  do {
    descriptor = ::open(text.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    ThrowIoError(errno, path);
  }
  // Anything but a regular file is refused as Windows refuses a folder: access denied.
  struct stat info {};
  const int error = ::fstat(descriptor, &info) != 0 ? errno : (S_ISREG(info.st_mode) ? 0 : EACCES);
  if (error != 0) {
    ::close(descriptor);
    ThrowIoError(error, path);
  }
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
  AdviseSequential(handle_, position_, readPath_);
  PendingRead read;
  read.Handle = handle_;
  read.Path = &path_;
  read.Offset = position_;
  read.Buffer = buffer;
  std::exception_ptr error;
  const std::size_t count = ReadNow(read, error);
  if (error) {
    std::rethrow_exception(error);
  }
  position_ += count;
  return count;
}

void ReadStream::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    ThrowIoError(EINVAL, path_);
  }
  position_ = offset;
}

std::size_t ReadStream::ReadAt(std::uint64_t offset, std::span<std::byte> buffer, IReadCompletion& completion) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    ThrowIoError(EINVAL, path_);
  }
  AdviseSequential(handle_, offset, readPath_);
#if defined(RWF_NOWAIT)
  // The page cache first: RWF_NOWAIT reads what is in memory and refuses (EAGAIN) rather
  // than wait for the disk. A short count is a partial hit, not the end of the file.
  while ((readPath_ & kCannotTell) == 0) {
    iovec part{buffer.data(), Wanted(buffer)};
    const ssize_t count = ::preadv2(Descriptor(handle_), &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno == EAGAIN) {
      break;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
      readPath_ |= kCannotTell;
      break;
    }
    if (errno != EINTR) {
      ThrowIoError(errno, path_);
    }
  }
#endif
  pending_.Handle = handle_;
  pending_.Path = &path_;
  pending_.Offset = offset;
  pending_.Buffer = buffer;
  pending_.Completion = &completion;
  if (QueueRead(pending_)) {
    return kPending;
  }
  // No read thread can be had: reading here waits for the disk, but it still answers.
  std::exception_ptr error;
  const std::size_t count = ReadNow(pending_, error);
  if (error) {
    std::rethrow_exception(error);
  }
  return count;
}

}  // namespace Orvane::Platform
