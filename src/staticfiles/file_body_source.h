#pragma once
// The body of a file answer: a run of the file's bytes, pulled by the connection one read at a
// time into the write block it lends.
//
// Each read asks for at most the source's read size (64 KiB for a whole file, 4 KiB for a
// range) and no more than what is left of the run; what it returns is written out before the
// next read starts. A read that the system holds in memory completes at once; one that needs
// the disk completes later on a read thread, so no I/O thread waits for the disk. The run's
// length is the one announced at the lookup: a file that has grown since sends only that
// much, and one that has shrunk ends early (a read returns nothing), which the connection
// answers by closing.

#include <cstddef>
#include <cstdint>
#include <span>

#include "http/body_source.h"
#include "http/http_context.h"
#include "platform/read_stream.h"

namespace Orvane::StaticFiles {

inline constexpr std::size_t kWholeFileReadSize = 65'536;
inline constexpr std::size_t kRangeReadSize = 4'096;

class FileBodySource final : public Http::IBodySource, private Platform::IReadCompletion {
 public:
  // `count` bytes of `stream` from `offset` on. `context` is the request's, asked for its
  // aborted signal by Read alone: a source whose read is still out when the server stops
  // outlives its context, but is only destroyed after that, never read again.
  FileBodySource(Platform::ReadStream stream, std::int64_t offset, std::int64_t count, std::size_t readSize,
                 const Http::HttpContext& context) noexcept;

  std::int64_t Length() const noexcept override { return count_; }
  std::size_t ReadSize() const noexcept override { return readSize_; }
  // Fails with OperationCanceledException when the request has been aborted: the copy stops.
  std::size_t Read(std::span<std::byte> buffer, Http::IBodyReadCompletion& completion) override;

  // Sources come and go with every answer: their memory is kept for reuse by the thread that
  // releases them, so a warm thread allocates none.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;

 private:
  void OnReadCompleted(std::size_t count, std::exception_ptr error) noexcept override;

  Platform::ReadStream stream_;
  const Http::HttpContext& context_;
  std::int64_t count_;
  std::uint64_t position_;
  std::int64_t left_;
  std::size_t readSize_;
  Http::IBodyReadCompletion* completion_ = nullptr;  // of the read that went on
};

}  // namespace Orvane::StaticFiles
