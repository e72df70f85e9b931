#pragma once
// A response body pulled as the connection pulls it: one read at a time into a lent buffer,
// waiting for the reads that end later on another thread.

#include <cstddef>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/manual_reset_event.h"
#include "http/body_source.h"

namespace Orvane::Testing {

struct PulledBody {
  std::string Bytes;
  std::vector<std::size_t> Reads;  // the count of each read, the last one 0 when the body ended
  std::size_t Deferred = 0;        // reads that ended later
  bool EndedOnOtherThread = true;  // every deferred read ended away from the puller
  std::exception_ptr Error;
};

class BodyReadWaiter final : public Http::IBodyReadCompletion {
 public:
  void OnBodyRead(std::size_t count, std::exception_ptr error) noexcept override {
    count_ = count;
    error_ = error;
    thread_ = std::this_thread::get_id();
    done_.Set();
  }
  void Wait() const { done_.Wait(); }
  std::size_t count_ = 0;
  std::exception_ptr error_;
  std::thread::id thread_;

 private:
  Core::ManualResetEvent done_;
};

// Pulls until a read returns nothing, fails, or `maxReads` reads have been made; each read
// is lent `lent` bytes (the source's read size when 0).
inline PulledBody Pull(Http::IBodySource& body, std::size_t lent = 0, std::size_t maxReads = 10'000) {
  PulledBody pulled;
  std::vector<std::byte> buffer(lent != 0 ? lent : body.ReadSize());
  while (pulled.Reads.size() < maxReads) {
    BodyReadWaiter waiter;
    std::size_t count = 0;
    try {
      count = body.Read(buffer, waiter);
    } catch (...) {
      pulled.Error = std::current_exception();
      return pulled;
    }
    if (count == Http::IBodySource::kPending) {
      waiter.Wait();
      ++pulled.Deferred;
      pulled.EndedOnOtherThread = pulled.EndedOnOtherThread && waiter.thread_ != std::this_thread::get_id();
      if (waiter.error_) {
        pulled.Error = waiter.error_;
        return pulled;
      }
      count = waiter.count_;
    }
    pulled.Reads.push_back(count);
    pulled.Bytes.append(reinterpret_cast<const char*>(buffer.data()), count);
    if (count == 0) {
      break;
    }
  }
  return pulled;
}

}  // namespace Orvane::Testing
