#include "staticfiles/file_body_source.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/errors.h"
#include "core/kept_objects.h"

namespace Orvane::StaticFiles {

namespace {

// The released sources' memory, per thread, up to a bound; the rest goes back to the heap.
thread_local Core::KeptObjects<void, 64> freeBlocks;

}  // namespace

void* FileBodySource::operator new(std::size_t size) {
  if (size == sizeof(FileBodySource)) {
    if (void* block = freeBlocks.Take()) {
      return block;
    }
  }
  return ::operator new(size);
}

void FileBodySource::operator delete(void* memory) noexcept {
  if (memory != nullptr && !freeBlocks.Keep(memory)) {
    ::operator delete(memory);
  }
}

FileBodySource::FileBodySource(Platform::ReadStream stream, std::int64_t offset, std::int64_t count,
                               std::size_t readSize, const Http::HttpContext& context) noexcept
    : stream_(std::move(stream)),
      context_(context),
      count_(count),
      position_(static_cast<std::uint64_t>(offset)),
      left_(count),
      readSize_(readSize) {}

std::size_t FileBodySource::Read(std::span<std::byte> buffer, Http::IBodyReadCompletion& completion) {
  if (context_.IsAborted()) {
    throw Core::OperationCanceledException("The operation was canceled.");
  }
  if (left_ <= 0) {
    return 0;  // all that was announced has been read, however long the file is now
  }
  const std::size_t size = static_cast<std::size_t>(
      std::min<std::int64_t>(left_, static_cast<std::int64_t>(std::min(buffer.size(), readSize_))));
  // Set before the read starts: a read that goes on may end on its thread before ReadAt returns.
  completion_ = &completion;
  const std::size_t count = stream_.ReadAt(position_, buffer.first(size), *this);
  if (count == Platform::ReadStream::kPending) {
    return kPending;
  }
  completion_ = nullptr;
  position_ += count;
  left_ -= static_cast<std::int64_t>(count);
  return count;
}

void FileBodySource::OnReadCompleted(std::size_t count, std::exception_ptr error) noexcept {
  position_ += count;
  left_ -= static_cast<std::int64_t>(count);
  // The connection may release the source as soon as it hears of the end.
  Http::IBodyReadCompletion* completion = std::exchange(completion_, nullptr);
  completion->OnBodyRead(count, std::move(error));
}

}  // namespace Orvane::StaticFiles
