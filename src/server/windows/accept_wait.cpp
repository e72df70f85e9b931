#include "server/accept_wait.h"

#include <winsock2.h>
#include <windows.h>

#include <asio/windows/object_handle.hpp>

namespace Orvane::Server {

// The listening socket signals an event whenever a connection is pending. The system
// records the next accept event only after an accept call, so the event is reset before the
// accept loop runs, and a connection that arrives during the loop signals it again.
struct AcceptWait::Impl {
  explicit Impl(asio::ip::tcp::acceptor& acceptor) : handle(acceptor.get_executor()) {
    event = ::WSACreateEvent();
    if (event == WSA_INVALID_EVENT) {
      error = {static_cast<int>(::WSAGetLastError()), std::system_category()};
      return;
    }
    if (::WSAEventSelect(acceptor.native_handle(), event, FD_ACCEPT) != 0) {
      error = {static_cast<int>(::WSAGetLastError()), std::system_category()};
    }
    std::error_code ignored;
    handle.assign(event, ignored);  // the handle closes the event
  }

  WSAEVENT event = WSA_INVALID_EVENT;
  asio::windows::object_handle handle;
  std::error_code error;
};

AcceptWait::AcceptWait(asio::ip::tcp::acceptor& acceptor) : impl_(new Impl(acceptor)) {}

AcceptWait::~AcceptWait() = default;

void AcceptWait::AsyncWait(std::function<void(const std::error_code&)> handler) {
  if (impl_->error) {
    asio::post(impl_->handle.get_executor(), [handler = std::move(handler), error = impl_->error] { handler(error); });
    return;
  }
  impl_->handle.async_wait([impl = impl_.get(), handler = std::move(handler)](const std::error_code& error) {
    if (!error) {
      ::WSAResetEvent(impl->event);
    }
    handler(error);
  });
}

void AcceptWait::Cancel() noexcept {
  std::error_code ignored;
  impl_->handle.cancel(ignored);
}

}  // namespace Orvane::Server
