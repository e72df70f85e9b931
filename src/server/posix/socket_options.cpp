#include "server/socket_options.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Orvane::Server {

namespace {

std::error_code LastError() noexcept { return {errno, std::system_category()}; }

bool SetFlag(NativeSocket socket, int level, int name, int value) noexcept {
  return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}

}  // namespace

NativeSocket CreateListeningSocket(const asio::ip::tcp::endpoint& endpoint, int backlog, std::error_code& error) {
  error.clear();
  const int family = endpoint.address().is_v6() ? AF_INET6 : AF_INET;
  int flags = SOCK_STREAM | SOCK_NONBLOCK;
#ifdef SOCK_CLOEXEC
  flags |= SOCK_CLOEXEC;
#endif
  const NativeSocket socket = ::socket(family, flags, IPPROTO_TCP);
  if (socket < 0) {
    error = LastError();
    return kInvalidSocket;
  }
#ifndef SOCK_CLOEXEC
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
#endif
  // SO_REUSEADDR lets a restarted server bind while connections of the previous run linger in
  // TIME_WAIT; on these systems it never lets two sockets listen on one port.
  bool ok = SetFlag(socket, SOL_SOCKET, SO_REUSEADDR, 1);
  if (ok && family == AF_INET6) {
    // The any address takes IPv4 as well (dual mode); any other IPv6 address only IPv6.
    ok = SetFlag(socket, IPPROTO_IPV6, IPV6_V6ONLY, endpoint.address().to_v6().is_unspecified() ? 0 : 1);
  }
  if (ok) {
    ok = ::bind(socket, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0;
  }
  if (ok) {
    ok = ::listen(socket, backlog) == 0;
  }
  if (!ok) {
    error = LastError();
    ::close(socket);
    return kInvalidSocket;
  }
  return socket;
}

AcceptResult AcceptConnection(NativeSocket listener) {
  for (;;) {
    const NativeSocket socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket >= 0) {
      SetFlag(socket, IPPROTO_TCP, TCP_NODELAY, 1);
      return {AcceptStatus::Accepted, socket, 0};
    }
    const int code = errno;
    switch (code) {
      case EINTR:
        continue;
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
        return {AcceptStatus::WouldBlock, kInvalidSocket, code};
      // accept(2): errors of the pending connection itself, to be treated like EAGAIN.
      case ECONNABORTED:
      case ECONNRESET:
      case EPROTO:
      case EPERM:
      case ENETDOWN:
      case ENOPROTOOPT:
      case EHOSTDOWN:
      case EHOSTUNREACH:
      case EOPNOTSUPP:
      case ENETUNREACH:
#ifdef ENONET
      case ENONET:
#endif
        return {AcceptStatus::ClientGone, kInvalidSocket, code};
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        return {AcceptStatus::OutOfDescriptors, kInvalidSocket, code};
      default:
        return {AcceptStatus::Failed, kInvalidSocket, code};
    }
  }
}

void CloseSocket(NativeSocket socket) noexcept {
  if (socket >= 0) {
    ::close(socket);
  }
}

std::string SocketErrorText(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text (maybe not in the buffer); the XSI one fills the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return ::strerror_r(code, buffer, sizeof buffer);
#else
  if (::strerror_r(code, buffer, sizeof buffer) != 0) {
    return "Unknown error " + std::to_string(code);
  }
  return buffer;
#endif
}

bool IsAddressInUse(const std::error_code& error) noexcept {
  return error.category() == std::system_category() && error.value() == EADDRINUSE;
}

}  // namespace Orvane::Server
