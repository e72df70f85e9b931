#include "server/socket_options.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

#include "platform/windows/process_creation_lock.h"
#include "platform/windows/system_message.h"

namespace Orvane::Server {

namespace {

std::error_code LastError() noexcept { return {::WSAGetLastError(), std::system_category()}; }

bool SetFlag(NativeSocket socket, int level, int name, int value) noexcept {
  return ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool MakeNonBlocking(NativeSocket socket) noexcept {
  u_long on = 1;
  return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

}  // namespace

NativeSocket CreateListeningSocket(const asio::ip::tcp::endpoint& endpoint, int backlog, std::error_code& error) {
  error.clear();
  const int family = endpoint.address().is_v6() ? AF_INET6 : AF_INET;
  const NativeSocket socket =
      ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = LastError();
    return kInvalidSocket;
  }
  // Here address reuse would let another program take the port from us; exclusive use is the
  // safe form.
  bool ok = SetFlag(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
  if (ok && family == AF_INET6) {
    ok = SetFlag(socket, IPPROTO_IPV6, IPV6_V6ONLY, endpoint.address().to_v6().is_unspecified() ? 0 : 1);
  }
  ok = ok && ::bind(socket, endpoint.data(), static_cast<int>(endpoint.size())) == 0;
  ok = ok && ::listen(socket, backlog) == 0;
  ok = ok && MakeNonBlocking(socket);
  if (!ok) {
    error = LastError();
    ::closesocket(socket);
    return kInvalidSocket;
  }
  return socket;
}

AcceptResult AcceptConnection(NativeSocket listener) {
  NativeSocket socket = INVALID_SOCKET;
  int code = 0;
  {
    // Winsock has no atomic form of accept without inheritance: the flag is cleared at once,
    // and no process is created in between.
    std::lock_guard<std::mutex> noCreation(Platform::ProcessCreationLock());
    socket = ::accept(listener, nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
      ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    } else {
      code = ::WSAGetLastError();
    }
  }
  if (socket != INVALID_SOCKET) {
    // An accepted socket takes over the listening socket's accept-event watch: drop it.
    ::WSAEventSelect(socket, nullptr, 0);
    SetFlag(socket, IPPROTO_TCP, TCP_NODELAY, 1);
    MakeNonBlocking(socket);
    return {AcceptStatus::Accepted, socket, 0};
  }
  switch (code) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
      return {AcceptStatus::WouldBlock, kInvalidSocket, code};
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETDOWN:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return {AcceptStatus::ClientGone, kInvalidSocket, code};
    case WSAEMFILE:
    case WSAENOBUFS:
      return {AcceptStatus::OutOfDescriptors, kInvalidSocket, code};
    default:
      return {AcceptStatus::Failed, kInvalidSocket, code};
  }
}

void CloseSocket(NativeSocket socket) noexcept {
  if (socket != kInvalidSocket) {
    ::closesocket(socket);
  }
}

std::string SocketErrorText(int code) {
  // Some systems have no text for the socket codes: those get "Unknown error (0x...)".
  return Platform::SystemMessageOrUnknown(static_cast<unsigned long>(code));
}

bool IsAddressInUse(const std::error_code& error) noexcept {
  return error.category() == std::system_category() && error.value() == WSAEADDRINUSE;
}

}  // namespace Orvane::Server
