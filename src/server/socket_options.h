#pragma once
// The socket calls that the transport makes itself rather than through Asio: Asio creates
// and accepts its sockets without close-on-exec, and a socket that becomes close-on-exec a
// moment too late leaks into a program started meanwhile (the browser is started while
// connections are being accepted).

#include <cstdint>
#include <string>
#include <system_error>

#include "server/asio_includes.h"

namespace Orvane::Server {

// The system's own socket handle (an int, or a SOCKET on Windows), as Asio's sockets take it.
using NativeSocket = asio::detail::socket_type;
inline constexpr NativeSocket kInvalidSocket = static_cast<NativeSocket>(-1);

// Creates a non-inheritable TCP socket of the endpoint's family with the server's options
// (address reuse for TIME_WAIT only; IPV6_V6ONLY on for IPv6 addresses except the any
// address, which also takes IPv4), binds and listens. Returns the socket, or kInvalidSocket
// with the error in `error` (nothing is left open then).
NativeSocket CreateListeningSocket(const asio::ip::tcp::endpoint& endpoint, int backlog, std::error_code& error);

// The local port of a bound socket.
std::uint16_t LocalPort(NativeSocket socket);

enum class AcceptStatus {
  Accepted,
  WouldBlock,        // nothing pending
  ClientGone,        // the client gave up before the accept: counted as a reset
  OutOfDescriptors,  // EMFILE, ENFILE and alike: retry a little later
  Failed,            // anything else
};

struct AcceptResult {
  AcceptStatus Status = AcceptStatus::WouldBlock;
  NativeSocket Socket = kInvalidSocket;
  int Error = 0;
};

// Accepts one pending connection from a non-blocking listening socket, non-inheritable and
// non-blocking from the start, with NoDelay on.
AcceptResult AcceptConnection(NativeSocket listener);

void CloseSocket(NativeSocket socket) noexcept;

// The operating system's text for a socket error code.
std::string SocketErrorText(int code);

bool IsAddressInUse(const std::error_code& error) noexcept;

}  // namespace Orvane::Server
