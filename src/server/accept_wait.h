#pragma once
// Waiting until a listening socket has a connection to accept. Where the system's readiness
// wait works on a listening socket, this is the acceptor's own wait; Windows' completion
// ports have no such wait for a listening socket (Asio's would post a receive on it), so
// there the system's accept event is watched instead.

#include <functional>
#include <memory>
#include <system_error>

#include "server/asio_includes.h"

namespace Orvane::Server {

class AcceptWait {
 public:
  // `acceptor` holds the listening socket already and outlives this object.
  explicit AcceptWait(asio::ip::tcp::acceptor& acceptor);
  ~AcceptWait();
  AcceptWait(const AcceptWait&) = delete;
  AcceptWait& operator=(const AcceptWait&) = delete;

  // Calls `handler` on the acceptor's event loop once a connection is pending (or an error
  // has come); operation_aborted after Cancel. One wait at a time.
  void AsyncWait(std::function<void(const std::error_code&)> handler);

  // Ends an outstanding wait; call on the event loop before the acceptor is closed.
  void Cancel() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Server
