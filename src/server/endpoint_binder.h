#pragma once
// Turns address entries into listening sockets: one socket for an IP endpoint, 127.0.0.1 and
// [::1] for a localhost endpoint, [::] in dual mode (else 0.0.0.0) for any other host.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/endpoint_description.h"
#include "server/socket_options.h"
#include "server/tls_server_context.h"

namespace Orvane::Server {

// A bound, listening socket that closes when dropped unless released, with what its endpoint
// says about the connections it accepts.
class ListenSocket {
 public:
  ListenSocket(NativeSocket socket, bool isV6, EndpointDescription endpoint) noexcept
      : socket_(socket), isV6_(isV6), endpoint_(std::move(endpoint)) {}
  ~ListenSocket() { CloseSocket(socket_); }
  ListenSocket(ListenSocket&& other) noexcept
      : socket_(other.Release()), isV6_(other.isV6_), endpoint_(std::move(other.endpoint_)) {}
  ListenSocket& operator=(ListenSocket&&) = delete;
  ListenSocket(const ListenSocket&) = delete;
  ListenSocket& operator=(const ListenSocket&) = delete;

  NativeSocket Native() const noexcept { return socket_; }
  bool IsV6() const noexcept { return isV6_; }
  const EndpointDescription& Endpoint() const noexcept { return endpoint_; }
  std::uint16_t Port() const { return LocalPort(socket_); }
  NativeSocket Release() noexcept {
    const NativeSocket socket = socket_;
    socket_ = kInvalidSocket;
    return socket;
  }

 private:
  NativeSocket socket_;
  bool isV6_;
  EndpointDescription endpoint_;
};

inline constexpr int kListenBacklog = 512;

// What an "https" endpoint serves with, asked for at the first such endpoint; null when there
// is no development certificate.
using TlsContextSource = std::function<std::shared_ptr<const TlsServerContext>()>;

// Binds every entry in order and appends the display name of each bound endpoint to
// `addresses`; an "https" entry takes its context from `tls` and fails without one. The first
// failure throws; the sockets bound before it close with the result.
std::vector<ListenSocket> BindAddresses(const std::vector<std::string>& entries, std::vector<std::string>& addresses,
                                        const TlsContextSource& tls);

}  // namespace Orvane::Server
