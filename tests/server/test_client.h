#pragma once
// A blocking loopback client for the server's socket tests: it writes raw bytes and reads
// responses back, each read bounded by a guard time so that a fault fails a test instead of
// hanging it.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "testing/sockets.h"

namespace Orvane::Server::Testing {

using Orvane::Testing::kNoSocket;
using Orvane::Testing::TestSocket;

struct RawResponse {
  bool Complete = false;  // a whole head and the body its framing announces arrived
  int Status = 0;
  std::string Head;  // status line and header fields, up to the blank line
  std::string Body;  // de-chunked when the response was chunked

  // The value of the first header field of that name (ignoring case), or "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

class TestClient {
 public:
  explicit TestClient(std::uint16_t port, bool ipv6 = false, int receiveBuffer = 0);
  ~TestClient();
  // The object owns its socket; a copy would close the same one a second time.
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Connected() const noexcept { return fd_ != kNoSocket && connected_; }
  TestSocket Fd() const noexcept { return fd_; }
  std::uint16_t LocalPort() const;

  bool Send(std::string_view data);
  // One response; `headRequest`: the answer to a HEAD, whose head announces a body that is
  // not sent.
  RawResponse ReadResponse(bool headRequest = false);
  // Everything until the server closes (or the guard time passes).
  std::string ReadToEnd();
  // True when the server has closed the connection: end of stream or reset, with no
  // further data before it.
  bool ServerClosed();
  void Close();

 private:
  // Reads more into pending_; false at end of stream, error or guard time.
  bool Fill();

  bool connected_ = false;  // before fd_: the connect sets it
  TestSocket fd_ = kNoSocket;
  std::string pending_;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeLoopbackPort();

// A listening socket that holds an address for a test ("[::1]" or "127.0.0.1").
class HeldPort {
 public:
  HeldPort(bool ipv6, std::uint16_t port);
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  bool Held() const noexcept { return fd_ != kNoSocket; }
  std::uint16_t Port() const noexcept { return port_; }

 private:
  TestSocket fd_ = kNoSocket;
  std::uint16_t port_ = 0;
};

bool Ipv6LoopbackAvailable();
// Whether something accepts TCP connections on that loopback address and port.
bool Accepts(bool ipv6, std::uint16_t port);

namespace Detail {

// The limit applies to each single wait, so a response that arrives in several pieces may take
// longer in total.
constexpr int kGuardMilliseconds = 15'000;

// Returns the socket even when the connection is refused, so the caller has to close it in both
// cases. Without a socket, connected is left untouched and must already be false.
inline TestSocket Connect(bool ipv6, std::uint16_t port, int receiveBuffer, bool& connected) {
  const TestSocket fd = Orvane::Testing::OpenTestSocket(ipv6 ? AF_INET6 : AF_INET);
  if (fd == kNoSocket) {
    return kNoSocket;
  }
  // The size is set before connecting because TCP agrees on window scaling during the handshake.
  // Zero keeps the system's default.
  if (receiveBuffer > 0) {
    Orvane::Testing::SetIntOption(fd, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
  }
  int result = -1;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  connected = result == 0;
  return fd;
}

}  // namespace Detail

inline std::string RawResponse::Header(std::string_view name) const {
  std::size_t line = Head.find("\r\n");
  // Starts at the line break after the status line: in "HTTP/1.1 200 OK\r\nA: b" it is at 15, so
  // the first field begins at 17. The last field has no line break after it, so its end is the end
  // of Head.
  while (line != std::string::npos && line + 2 < Head.size()) {
    const std::size_t start = line + 2;
    const std::size_t end = Head.find("\r\n", start);
    const std::string_view field(Head.data() + start, (end == std::string::npos ? Head.size() : end) - start);
    const std::size_t colon = field.find(':');
    if (colon != std::string_view::npos && Core::EqualsIgnoreCase(field.substr(0, colon), name)) {
      std::string_view value = field.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') {
        value.remove_prefix(1);
      }
      return std::string(value);
    }
    line = end;
  }
  return {};
}

inline bool RawResponse::HasHeader(std::string_view name) const {
  // Searching for the line break, name and colon together keeps a name from matching inside a
  // value or a longer name. Unlike Header, this tells an empty field from an absent one.
  const std::string lower = Core::ToLowerAscii(Head);
  return lower.find("\r\n" + Core::ToLowerAscii(name) + ":") != std::string::npos;
}

// Members are initialised in the order of declaration, so connected_ is already false when Connect
// writes to it. Declared after fd_, it would be reset to false.
inline TestClient::TestClient(std::uint16_t port, bool ipv6, int receiveBuffer)
    : fd_(Detail::Connect(ipv6, port, receiveBuffer, connected_)) {}

inline TestClient::~TestClient() { Close(); }

inline void TestClient::Close() {
  if (fd_ != kNoSocket) {
    Orvane::Testing::CloseTestSocket(fd_);
    // Makes a second Close harmless, including the one from the destructor.
    fd_ = kNoSocket;
  }
}

inline std::uint16_t TestClient::LocalPort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

inline bool TestClient::Send(std::string_view data) {
  while (!data.empty()) {
    // One call may take just part of the data, so the loop goes on with the rest. The cap keeps
    // the length within an int.
    const auto n = ::send(fd_, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)),
                          Orvane::Testing::kSendNoSignal);
    if (n <= 0) {
      if (n < 0 && Orvane::Testing::Interrupted()) {
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// False covers end of stream, an error and the guard time alike; callers cannot tell them apart.
inline bool TestClient::Fill() {
  if (Orvane::Testing::PollTestSocket(fd_, POLLIN, Detail::kGuardMilliseconds) <= 0) {
    return false;
  }
  char buffer[65536];
  const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n <= 0) {
    return false;
  }
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

inline RawResponse TestClient::ReadResponse(bool headRequest) {
  RawResponse response;
  std::size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) {
      // The partial head is handed out for the failure message but stays in pending_ as well.
      response.Head = pending_;
      return response;
    }
  }
  response.Head = pending_.substr(0, headEnd);
  pending_.erase(0, headEnd + 4);
  // "HTTP/1.1 200" has 12 characters and its code starts at offset 9.
  if (response.Head.size() >= 12) {
    response.Status = std::atoi(response.Head.c_str() + 9);
  }
  // These answers end with their head whatever fields they carry; waiting for a body would last
  // until the guard time. After an interim 1xx answer, the next call reads the final one.
  const bool noBody = headRequest || response.Status == 204 || response.Status == 304 ||
                      (response.Status >= 100 && response.Status < 200);
  if (noBody) {
    response.Complete = true;
    return response;
  }
  if (Core::EqualsIgnoreCase(response.Header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      std::size_t lineEnd;
      while ((lineEnd = pending_.find("\r\n")) == std::string::npos) {
        if (!Fill()) {
          return response;
        }
      }
      // The size is hexadecimal, and parsing stops at the first other character.
      const std::size_t size = std::strtoul(pending_.c_str(), nullptr, 16);
      // Counts the size line, its line break, the data and the line break after it:
      // "5\r\nhello\r\n" has lineEnd 1 and needs 1 + 2 + 5 + 2 = 10 bytes.
      while (pending_.size() < lineEnd + 2 + size + 2) {
        if (!Fill()) {
          return response;
        }
      }
      response.Body.append(pending_, lineEnd + 2, size);
      pending_.erase(0, lineEnd + 2 + size + 2);
      if (size == 0) {
        response.Complete = true;
        return response;
      }
    }
  }
  // Presence is tested first because an absent field would also read as length 0. A real 0
  // completes at once with an empty body.
  if (response.HasHeader("Content-Length")) {
    const std::size_t length = std::strtoull(response.Header("Content-Length").c_str(), nullptr, 10);
    while (pending_.size() < length) {
      if (!Fill()) {
        response.Body = pending_;
        pending_.clear();
        return response;
      }
    }
    response.Body = pending_.substr(0, length);
    pending_.erase(0, length);
    response.Complete = true;
    return response;
  }
  // With neither framing field, the body runs until the connection ends.
  while (Fill()) {
  }
  response.Body = pending_;
  pending_.clear();
  response.Complete = true;
  return response;
}

inline std::string TestClient::ReadToEnd() {
  while (Fill()) {
  }
  std::string all;
  all.swap(pending_);
  return all;
}

inline bool TestClient::ServerClosed() {
  // Bytes left over from earlier reads count as further data, so read the expected responses
  // first.
  if (!pending_.empty()) {
    return false;
  }
  if (Orvane::Testing::PollTestSocket(fd_, POLLIN, Detail::kGuardMilliseconds) <= 0) {
    return false;
  }
  char byte;
  // Zero means end of stream and a negative result an error such as a reset. A byte that does
  // arrive is consumed without going into pending_.
  return ::recv(fd_, &byte, 1, 0) <= 0;
}

inline std::uint16_t FreeLoopbackPort() {
  // Port 0 lets the system choose. The number is read before held is destroyed and releases it; it
  // is 0 when nothing could be bound.
  HeldPort held(false, 0);
  return held.Port();
}

inline HeldPort::HeldPort(bool ipv6, std::uint16_t port) {
  fd_ = Orvane::Testing::OpenTestSocket(ipv6 ? AF_INET6 : AF_INET);
  if (fd_ == kNoSocket) {
    return;
  }
  int result = -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (ipv6) {
    Orvane::Testing::SetIntOption(fd_, IPPROTO_IPV6, IPV6_V6ONLY, 1);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    result = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    result = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // After a failure Held() is false and Port() stays 0, since port_ is set once both calls have
  // succeeded.
  if (result != 0 || ::listen(fd_, 16) != 0) {
    Orvane::Testing::CloseTestSocket(fd_);
    fd_ = kNoSocket;
    return;
  }
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

inline HeldPort::~HeldPort() {
  if (fd_ != kNoSocket) {
    Orvane::Testing::CloseTestSocket(fd_);
  }
}

inline bool Ipv6LoopbackAvailable() {
  // Really binds and listens on ::1, as a system may know IPv6 sockets and still lack that
  // address.
  HeldPort probe(true, 0);
  return probe.Held();
}

inline bool Accepts(bool ipv6, std::uint16_t port) {
  bool connected = false;
  const TestSocket fd = Detail::Connect(ipv6, port, 0, connected);
  // A refused connection leaves an open socket too, so closing depends on fd and not on connected.
  if (fd != kNoSocket) {
    Orvane::Testing::CloseTestSocket(fd);
  }
  return connected;
}

}  // namespace Orvane::Server::Testing
