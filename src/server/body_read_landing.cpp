#include "server/body_read_landing.h"

namespace Orvane::Server {

bool BodyReadLanding::Orphan(std::unique_ptr<BodyReadLanding>& landing, std::unique_ptr<Http::IBodySource>& source,
                             PooledBlock& buffer) noexcept {
  std::shared_ptr<Receiver> receiver;
  {
    std::lock_guard lock(landing->mutex_);
    if (!landing->receiver_) {
      return false;
    }
    receiver = std::move(landing->receiver_);
    landing->orphaned_ = true;
    landing->source_ = std::move(source);
    landing->buffer_ = buffer.Detach();
    landing.release();  // from now on it owns itself
  }
  // Dropped outside the lock: the receiver may be the last owner of the connection, which
  // goes with it.
  receiver.reset();
  return true;
}

void BodyReadLanding::OnBodyRead(std::size_t count, std::exception_ptr error) noexcept {
  std::unique_lock lock(mutex_);
  if (orphaned_) {
    lock.unlock();
    source_.reset();
    buffer_.reset();
    delete this;
    return;
  }
  // Posted under the lock, so that the event loop's end cannot come between the check and
  // the post.
  asio::post(executor_, [receiver = std::move(receiver_), count, error = std::move(error)] {
    receiver->OnBodyRead(count, error);
  });
}

}  // namespace Orvane::Server
