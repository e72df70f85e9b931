#pragma once
// The HTTP/1.1 server: binds its addresses, accepts connections on one accept loop per
// listening socket, spreads them over its I/O queues (one event loop thread each), runs the
// pipeline for every request and stops in order.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/http_context.h"
#include "server/kestrel_server_options.h"

namespace Orvane::Server {

class KestrelServer {
 public:
  explicit KestrelServer(KestrelServerOptions options = {});
  ~KestrelServer();  // stops (without waiting for connections) and releases everything
  KestrelServer(const KestrelServer&) = delete;
  KestrelServer& operator=(const KestrelServer&) = delete;

  // The address list: before the start the entries taken from the host settings (empty means
  // the default address); after the start the display name of every bound endpoint, in order.
  std::vector<std::string>& Addresses() noexcept;

  // Binds every address and starts accepting before it returns. On the first failure it
  // closes what it had bound and throws the binding error. Threads start here, not before.
  void Start(Http::RequestDelegate application);

  // The orderly stop: stop accepting, close idle connections at once, let requests being
  // served finish, abort what is left at the time-out and wait at most the abort grace more.
  // A second call does nothing.
  void Stop(std::chrono::milliseconds timeout);

  // Called (on an I/O thread) when an accept loop stops on an error that is not the client's,
  // so that the host can ask the application to stop. Set it before Start.
  void OnAcceptFailure(std::function<void()> callback);

  // The local ports of the listening sockets, in binding order (for tests and port 0).
  std::vector<std::uint16_t> ListeningPorts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Server
