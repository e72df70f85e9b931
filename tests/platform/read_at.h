#pragma once
// One ReadStream::ReadAt as a test sees it, whether it completed at once or on a read thread.

#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/manual_reset_event.h"
#include "platform/read_stream.h"

namespace Orvane::Testing {

struct ReadAtOutcome {
  bool Deferred = false;
  std::string Text;
  std::exception_ptr Error;
  std::thread::id Thread;  // where the end was heard: the caller's own when at once
};

class ReadAtWaiter final : public Platform::IReadCompletion {
 public:
  void OnReadCompleted(std::size_t count, std::exception_ptr error) noexcept override {
    count_ = count;
    error_ = error;
    thread_ = std::this_thread::get_id();
    done_.Set();
  }

  // Starts the read and waits for its end.
  ReadAtOutcome Read(Platform::ReadStream& stream, std::uint64_t offset, std::size_t size) {
    buffer_.assign(size, std::byte{});
    ReadAtOutcome outcome;
    try {
      std::size_t count = stream.ReadAt(offset, buffer_, *this);
      if (count == Platform::ReadStream::kPending) {
        outcome.Deferred = true;
        done_.Wait();
        count = count_;
        outcome.Error = error_;
        outcome.Thread = thread_;
      } else {
        outcome.Thread = std::this_thread::get_id();
      }
      outcome.Text.assign(reinterpret_cast<const char*>(buffer_.data()), count);
    } catch (...) {
      outcome.Error = std::current_exception();
    }
    return outcome;
  }

 private:
  std::vector<std::byte> buffer_;
  Core::ManualResetEvent done_;
  std::size_t count_ = 0;
  std::exception_ptr error_;
  std::thread::id thread_;
};

}  // namespace Orvane::Testing
