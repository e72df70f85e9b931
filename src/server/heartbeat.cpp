/*
 * Keeps a current HTTP date text ready for lock-free readers and drives a periodic callback from
 * one thread. Publish fills a slot of a ring and then moves the index, which DateText follows; Run
 * repeats this until Stop wakes it.
 */
#include "server/heartbeat.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "http/http_date.h"

namespace Orvane::Server {

Heartbeat::Heartbeat(std::chrono::milliseconds interval, std::function<void(Clock::time_point)> onTick)
    : interval_(interval), onTick_(std::move(onTick)) {}

void Heartbeat::PublishDate() {
  if (thread_.joinable()) {
    return;
  }
  Publish();
}

void Heartbeat::Publish() {
  const std::string text = Http::FormatHttpDate(std::chrono::system_clock::now());
  // The index wraps: after slot 7 comes slot 0. The release store below pairs with DateText's
  // acquire load, so a reader that sees the new index also sees its text and length.
  const std::size_t next = (current_.load(std::memory_order_relaxed) + 1) % kSlots;
  const std::size_t length = std::min(text.size(), kSlotSize);
  std::memcpy(slots_[next].data(), text.data(), length);
  lengths_[next] = length;
  current_.store(next, std::memory_order_release);
}

std::string_view Heartbeat::DateText() const noexcept {
  const std::size_t slot = current_.load(std::memory_order_acquire);
  return {slots_[slot].data(), lengths_[slot]};
}

void Heartbeat::Start() {
  if (thread_.joinable()) {
    return;
  }
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void Heartbeat::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Heartbeat::Run() {
  auto next = Clock::now() + interval_;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (wake_.wait_until(lock, next, [this] { return stopping_; })) {
      return;
    }
    // Unlocked during the tick, so Stop can set its flag meanwhile; its join then waits for the
    // tick to end.
    lock.unlock();
    Publish();
    if (onTick_) {
      onTick_(Clock::now());
    }
    // With a 1000 ms interval, a tick due at 5000 that ends at 7300 gives 6000, already past, so
    // the next is due at 8300.
    next += interval_;
    const auto now = Clock::now();
    if (next < now) {
      next = now + interval_;  // a late tick is not made up for
    }
    lock.lock();
  }
}

}  // namespace Orvane::Server
