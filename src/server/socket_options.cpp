/*
 * Asks the system for a socket's local port, using a buffer that fits IPv4 and IPv6, and gives 0
 * when the call fails.
 */
#include "server/socket_options.h"

#include <asio/detail/socket_ops.hpp>

namespace Orvane::Server {

std::uint16_t LocalPort(NativeSocket socket) {
  asio::ip::tcp::endpoint endpoint;
  std::size_t length = endpoint.capacity();
  std::error_code error;
  asio::detail::socket_ops::getsockname(socket, endpoint.data(), &length, error);
  if (error) {
    return 0;
  }
  // The call has replaced the capacity in length with the real address size.
  endpoint.resize(length);
  return endpoint.port();
}

}  // namespace Orvane::Server
