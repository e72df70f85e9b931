#pragma once
// Plain blocking loopback sockets for the tests, spelt once for every system.

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace Orvane::Testing {

#if defined(_WIN32)
using TestSocket = SOCKET;
inline constexpr TestSocket kNoSocket = INVALID_SOCKET;
inline constexpr int kSocketCloseOnExec = 0;  // sockets of the tests start no programs
inline constexpr int kSendNoSignal = 0;       // no signal for a broken connection here

// Winsock starts once per process, before the first socket of a test.
inline TestSocket OpenTestSocket(int family) {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? ::socket(family, SOCK_STREAM, IPPROTO_TCP) : kNoSocket;
}
inline void CloseTestSocket(TestSocket socket) { ::closesocket(socket); }
inline void ShutdownTestSocketSend(TestSocket socket) { ::shutdown(socket, SD_SEND); }
inline int PollTestSocket(TestSocket socket, short events, int milliseconds) {
  WSAPOLLFD wait{socket, events, 0};
  return ::WSAPoll(&wait, 1, milliseconds);
}
inline bool Interrupted() { return false; }
#else
using TestSocket = int;
inline constexpr TestSocket kNoSocket = -1;
inline constexpr int kSocketCloseOnExec = SOCK_CLOEXEC;
inline constexpr int kSendNoSignal = MSG_NOSIGNAL;

inline TestSocket OpenTestSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline void CloseTestSocket(TestSocket socket) { ::close(socket); }
inline void ShutdownTestSocketSend(TestSocket socket) { ::shutdown(socket, SHUT_WR); }
inline int PollTestSocket(TestSocket socket, short events, int milliseconds) {
  pollfd wait{socket, events, 0};
  return ::poll(&wait, 1, milliseconds);
}
inline bool Interrupted() { return errno == EINTR; }
#endif

inline int SetIntOption(TestSocket socket, int level, int name, int value) {
  return ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace Orvane::Testing
