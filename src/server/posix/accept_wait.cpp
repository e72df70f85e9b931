#include "server/accept_wait.h"

namespace Orvane::Server {

struct AcceptWait::Impl {
  asio::ip::tcp::acceptor& acceptor;
};

AcceptWait::AcceptWait(asio::ip::tcp::acceptor& acceptor) : impl_(new Impl{acceptor}) {}

AcceptWait::~AcceptWait() = default;

void AcceptWait::AsyncWait(std::function<void(const std::error_code&)> handler) {
  impl_->acceptor.async_wait(asio::socket_base::wait_read, std::move(handler));
}

// Closing the acceptor ends the wait with operation_aborted.
void AcceptWait::Cancel() noexcept {}

}  // namespace Orvane::Server
