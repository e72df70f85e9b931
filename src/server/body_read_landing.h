#pragma once
// Where a response-body read that its source finishes later comes back to. The source may end
// the read on any thread; the landing carries the end to the connection's event loop. While
// the read is out, the source and the buffer lent to it must stay where they are: should the
// event loop end for good first (the server has stopped), the landing takes both over, and
// frees them, and itself, once the read has ended.

#include <exception>
#include <memory>
#include <mutex>

#include "server/asio_includes.h"

#include "http/body_source.h"
#include "server/buffer_pool.h"

namespace Orvane::Server {

class BodyReadLanding final : public Http::IBodyReadCompletion {
 public:
  // Takes the end of a read on the connection's event loop.
  class Receiver {
   public:
    virtual void OnBodyRead(std::size_t count, std::exception_ptr error) = 0;

   protected:
    ~Receiver() = default;
  };

  explicit BodyReadLanding(asio::io_context::executor_type executor) : executor_(executor) {}
  // Waits until a reading thread that is still ending a read has let go of the landing.
  ~BodyReadLanding() { std::lock_guard lock(mutex_); }
  BodyReadLanding(const BodyReadLanding&) = delete;
  BodyReadLanding& operator=(const BodyReadLanding&) = delete;

  // Before each read: where its end goes should it be deferred. The receiver is held until
  // then.
  void Arm(std::shared_ptr<Receiver> receiver) noexcept { receiver_ = std::move(receiver); }
  // After a read that completed at once or failed at once: it will not call back.
  void Disarm() noexcept { receiver_.reset(); }
  // The event loop has ended while a read is out: the landing keeps `source` and `buffer`
  // until the read ends, then frees them and itself. False when the read has already ended
  // (its end waits in the event loop's queue, and whatever holds the connection frees it);
  // then `landing` and the rest are given back untouched.
  static bool Orphan(std::unique_ptr<BodyReadLanding>& landing, std::unique_ptr<Http::IBodySource>& source,
                     PooledBlock& buffer) noexcept;

  void OnBodyRead(std::size_t count, std::exception_ptr error) noexcept override;

 private:
  asio::io_context::executor_type executor_;
  std::mutex mutex_;
  std::shared_ptr<Receiver> receiver_;
  bool orphaned_ = false;
  std::unique_ptr<Http::IBodySource> source_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace Orvane::Server
