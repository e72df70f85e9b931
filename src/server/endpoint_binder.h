#pragma once
// Turns address entries into listening sockets: one socket for an IP endpoint, 127.0.0.1 and
// [::1] for a localhost endpoint, [::] in dual mode (else 0.0.0.0) for any other host.

#include <cstdint>
#include <string>
#include <vector>

#include "server/endpoint_description.h"
#include "server/socket_options.h"

namespace Orvane::Server {

// A bound, listening socket that closes when dropped unless released, with what its endpoint
// says about the connections it accepts.
class ListenSocket {
 public:
  ListenSocket(NativeSocket socket, bool isV6, const EndpointDescription& endpoint) noexcept
      : socket_(socket), isV6_(isV6), endpoint_(endpoint) {}
  ~ListenSocket() { CloseSocket(socket_); }
  ListenSocket(ListenSocket&& other) noexcept
      : socket_(other.Release()), isV6_(other.isV6_), endpoint_(other.endpoint_) {}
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

// Binds every entry in order and appends the display name of each bound endpoint to
// `addresses`. The first failure throws; the sockets bound before it close with the result.
std::vector<ListenSocket> BindAddresses(const std::vector<std::string>& entries, std::vector<std::string>& addresses);

}  // namespace Orvane::Server
