#include "platform/read_stream.h"

#include <utility>

namespace Orvane::Platform {

// A stream with a read outstanding is never moved (ReadAt's contract), so the outstanding
// read's state stays behind.
ReadStream::ReadStream(ReadStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)),
      path_(std::move(other.path_)),
      position_(other.position_),
      readPath_(other.readPath_) {}

ReadStream& ReadStream::operator=(ReadStream&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    path_ = std::move(other.path_);
    position_ = other.position_;
    readPath_ = other.readPath_;
  }
  return *this;
}

ReadStream::~ReadStream() { Close(); }

}  // namespace Orvane::Platform
