#pragma once
// The server's heartbeat: one thread and one timer that, every interval, publishes the current
// "Date" text and calls the server back to check the connections' time-outs.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace Orvane::Server {

class Heartbeat {
 public:
  using Clock = std::chrono::steady_clock;
  Heartbeat(std::chrono::milliseconds interval, std::function<void(Clock::time_point)> onTick);
  ~Heartbeat() { Stop(); }
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  // Publishes the current date text now: the first one, before the server can answer. Once
  // the timer thread runs it is the only writer, so this does nothing then.
  void PublishDate();

  // Starts the timer thread, which publishes a new date text every interval.
  void Start();
  void Stop();

  // The latest date text, read without a lock. The view stays valid for several intervals,
  // enough to copy it into a response head.
  std::string_view DateText() const noexcept;

 private:
  // Writes the date text into the next slot; one writer at a time.
  void Publish();
  void Run();

  static constexpr std::size_t kSlots = 8;
  static constexpr std::size_t kSlotSize = 40;
  std::chrono::milliseconds interval_;
  std::function<void(Clock::time_point)> onTick_;
  // The text is written into the slot after the current one, then the index moves on: a
  // reader never sees a slot that is being written.
  std::array<std::array<char, kSlotSize>, kSlots> slots_{};
  std::array<std::size_t, kSlots> lengths_{};
  std::atomic<std::size_t> current_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace Orvane::Server
