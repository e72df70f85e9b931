#pragma once
// The accept loop of one listening socket. It runs on the event loop it is given and hands
// every accepted socket (close-on-exec, non-blocking, NoDelay on) to `dispatch`, with the
// description of the endpoint that accepted it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "server/asio_includes.h"

#include "server/accept_wait.h"
#include "server/endpoint_binder.h"

namespace Orvane::Server {

class Listener {
 public:
  using Dispatch = std::function<void(NativeSocket socket, bool isV6, const EndpointDescription& endpoint)>;
  // `onFailure`: called once when the loop stops on an error that is not the client's.
  Listener(asio::io_context& context, ListenSocket socket, Dispatch dispatch, std::function<void()> onFailure);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void Start();  // from any thread
  void Close();  // from any thread; the accept loop ends on its own thread

 private:
  void Wait();
  void OnReadable(const std::error_code& error);

  asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<AcceptWait> wait_;  // made once the acceptor holds the socket
  asio::steady_timer pause_;
  bool isV6_;
  EndpointDescription endpoint_;
  bool closed_ = false;
  Dispatch dispatch_;
  std::function<void()> onFailure_;
};

}  // namespace Orvane::Server
