// The server's own socket calls on Windows: exclusive address use, the IPv6 mode set both
// ways, no handle inheritance, the in-use code and the texts of socket errors.

#include "server/socket_options.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace Orvane::Server {
namespace {

// Some systems write a boolean option as one byte only: the value starts at zero.
int Option(NativeSocket socket, int level, int name) {
  int value = 0;
  int length = sizeof value;
  ::getsockopt(socket, level, name, reinterpret_cast<char*>(&value), &length);
  return value;
}

bool Inheritable(NativeSocket socket) {
  DWORD flags = 0;
  ::GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags);
  return (flags & HANDLE_FLAG_INHERIT) != 0;
}

class WindowsSocketOptionsTest : public ::testing::Test {
 protected:
  // Asio starts Winsock with its first I/O context; these tests call the system directly.
  void SetUp() override { ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data_), 0); }
  void TearDown() override { ::WSACleanup(); }

 private:
  WSADATA data_{};
};

TEST_F(WindowsSocketOptionsTest, ListeningSocketsUseTheirAddressExclusivelyAndAreNotInherited) {
  struct Row {
    const char* Address;
    int V6Only;  // -1: an IPv4 socket
  };
  const Row rows[] = {{"127.0.0.1", -1}, {"::1", 1}, {"::", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Address);
    std::error_code error;
    const NativeSocket socket = CreateListeningSocket({asio::ip::make_address(row.Address), 0}, 512, error);
    if (error && row.V6Only >= 0) {
      GTEST_SKIP() << "no IPv6 here: " << error.message();
    }
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(Option(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE), 1);
    EXPECT_EQ(Option(socket, SOL_SOCKET, SO_REUSEADDR), 0);
    if (row.V6Only >= 0) {
      // Set explicitly both ways: the system's default is on.
      EXPECT_EQ(Option(socket, IPPROTO_IPV6, IPV6_V6ONLY), row.V6Only);
    }
    EXPECT_FALSE(Inheritable(socket));
    EXPECT_NE(LocalPort(socket), 0);
    CloseSocket(socket);
  }
}

TEST_F(WindowsSocketOptionsTest, ASecondBindIsAddressInUse) {
  std::error_code error;
  const asio::ip::address loopback = asio::ip::make_address("127.0.0.1");
  const NativeSocket first = CreateListeningSocket({loopback, 0}, 512, error);
  ASSERT_FALSE(error);
  const NativeSocket second = CreateListeningSocket({loopback, LocalPort(first)}, 512, error);
  EXPECT_EQ(second, kInvalidSocket);
  EXPECT_EQ(error.value(), WSAEADDRINUSE);
  EXPECT_TRUE(IsAddressInUse(error));
  CloseSocket(first);
}

TEST_F(WindowsSocketOptionsTest, AcceptedSocketsAreNotInherited) {
  std::error_code error;
  const NativeSocket listener = CreateListeningSocket({asio::ip::make_address("127.0.0.1"), 0}, 512, error);
  ASSERT_FALSE(error);
  EXPECT_EQ(AcceptConnection(listener).Status, AcceptStatus::WouldBlock);

  const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(LocalPort(listener));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  AcceptResult accepted;
  for (int i = 0; i < 200 && accepted.Status != AcceptStatus::Accepted; ++i) {
    accepted = AcceptConnection(listener);
    if (accepted.Status == AcceptStatus::WouldBlock) {
      ::Sleep(10);
    }
  }
  ASSERT_EQ(accepted.Status, AcceptStatus::Accepted);
  EXPECT_FALSE(Inheritable(accepted.Socket));
  EXPECT_EQ(Option(accepted.Socket, IPPROTO_TCP, TCP_NODELAY), 1);
  CloseSocket(accepted.Socket);
  ::closesocket(client);
  CloseSocket(listener);
}

TEST_F(WindowsSocketOptionsTest, ErrorTextsHaveAFallbackWhereTheSystemHasNone) {
  EXPECT_EQ(SocketErrorText(0x7ffffff0), "Unknown error (0x7ffffff0)");
  const std::string inUse = SocketErrorText(WSAEADDRINUSE);
  EXPECT_FALSE(inUse.empty());
  EXPECT_NE(inUse.back(), '\n');
}

}  // namespace
}  // namespace Orvane::Server
