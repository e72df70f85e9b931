/*
 * Moves hand over the handle and leave the source closed, so each handle is closed by one stream.
 */
#include "platform/read_stream.h"

#include <utility>

namespace Orvane::Platform {

ReadStream::ReadStream(ReadStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_)) {}

ReadStream& ReadStream::operator=(ReadStream&& other) noexcept {
  // Without this test a self-move would close the stream's own file.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kClosed);
    path_ = std::move(other.path_);
  }
  return *this;
}

ReadStream::~ReadStream() { Close(); }

}  // namespace Orvane::Platform
