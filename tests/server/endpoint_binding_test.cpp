// Binding through the server's start: the address list, the two-family localhost rule and
// the exact failure texts, against real loopback sockets.
#include "server/kestrel_server.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "server/socket_options.h"
#include "server/test_client.h"

namespace Orvane::Server {
namespace {

using Testing::Accepts;
using Testing::HeldPort;
using Testing::Ipv6LoopbackAvailable;

// Shared by every server in these tests. One queue is enough for the few connections made here.
// The null certificate makes the https row of FailureClosesWhatWasBound fail the same way on every
// machine.
KestrelServerOptions SmallServer() {
  KestrelServerOptions options;
  options.IoQueueCount = 1;
  options.CertificateSource = [] { return ServerCertificatePtr(); };  // whatever the user's store holds
  return options;
}

void NotFound(Http::HttpContext& context) { context.Response.StatusCode = 404; }

// The error text of a start that must fail, or "" when it started.
template <class Kind>
std::string StartFailure(KestrelServer& server) {
  // Only Kind is caught, so a start that fails with an unrelated exception type escapes and fails
  // the test. The type is therefore checked along with the text, and "" never equals an expected
  // message.
  try {
    server.Start(NotFound);
  } catch (const Kind& error) {
    return error.Message();
  }
  return "";
}

TEST(EndpointBindingTest, AddressInUseEndsTheStartWithTheSocketsName) {
  const bool ipv6 = Ipv6LoopbackAvailable();
  struct Row {
    const char* name;
    // Picks the loopback family whose port is already taken before the server starts.
    bool holdIpv6;
    const char* scheme;  // the entry's address part is formatted with the held port
    const char* host;
    // Start of the address in the message. It names the socket that failed, so it differs from
    // host in the localhost rows.
    const char* shown;
  };
  const Row rows[] = {
      {"IP endpoint", false, "http", "127.0.0.1", "http://127.0.0.1:"},
      {"localhost, IPv4 taken", false, "http", "localhost", "http://127.0.0.1:"},
      {"localhost in capitals, IPv4 taken", false, "HTTP", "LOCALHOST", "http://127.0.0.1:"},
      {"localhost, only [::1] taken", true, "http", "localhost", "http://[::1]:"},
      {"IPv6 IP endpoint", true, "http", "[::1]", "http://[::1]:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.holdIpv6 && !ipv6) {
      continue;
    }
    // Lives until the end of the loop body, so the port stays taken during the start and the probe
    // after it.
    HeldPort held(row.holdIpv6, 0);
    ASSERT_TRUE(held.Held());
    const std::string port = std::to_string(held.Port());
    KestrelServer server(SmallServer());
    server.Addresses() = {std::string(row.scheme) + "://" + row.host + ":" + port};
    EXPECT_EQ(StartFailure<Core::IOException>(server),
              std::string("Failed to bind to address ") + row.shown + port + ": address already in use.");
    // The string_view makes this compare text; two plain char pointers would compare addresses.
    if (std::string_view(row.host) == "localhost") {
      // IPv4 in use: [::1] is not tried. [::1] in use: the bound IPv4 socket is closed again.
      EXPECT_FALSE(Accepts(!row.holdIpv6, held.Port()));
    }
  }
}

TEST(EndpointBindingTest, AddressListShowsEachBoundEndpointOnce) {
  const std::uint16_t free = Testing::FreeLoopbackPort();
  KestrelServer server(SmallServer());
  // The localhost entry has a known port, so its expected text can be built beforehand. The two
  // port 0 entries must become separate endpoints, and their ports are read back after the start.
  server.Addresses() = {"HTTP://LOCALHOST:" + std::to_string(free), "http://127.0.0.1:0", "http://127.0.0.1:0/"};
  server.Start(NotFound);
  const auto ports = server.ListeningPorts();
  const bool ipv6 = Ipv6LoopbackAvailable();
  // With IPv6, localhost opens two sockets and the others one each: 2 + 1 + 1 = 4. Without it, 1 +
  // 1 + 1 = 3.
  ASSERT_EQ(ports.size(), ipv6 ? 4U : 3U);
  const std::size_t first = ipv6 ? 2 : 1;
  // The start rewrites the list: lower case, real ports, no trailing slash, and one localhost
  // entry even when two sockets serve it.
  EXPECT_EQ(server.Addresses(), (std::vector<std::string>{"http://localhost:" + std::to_string(free),
                                                          "http://127.0.0.1:" + std::to_string(ports[first]),
                                                          "http://127.0.0.1:" + std::to_string(ports[first + 1])}));
  EXPECT_NE(ports[first], 0);
  EXPECT_TRUE(Accepts(false, free));
  if (ipv6) {
    EXPECT_TRUE(Accepts(true, free));
  }
  server.Stop(std::chrono::milliseconds(1000));
  EXPECT_FALSE(Accepts(false, free));
}

TEST(EndpointBindingTest, AnyAddressIsDualModeIPv6) {
  if (!Ipv6LoopbackAvailable()) {
    GTEST_SKIP() << "no IPv6 on this machine";
  }
  KestrelServer server(SmallServer());
  server.Addresses() = {"http://*:0"};
  server.Start(NotFound);
  const std::uint16_t port = server.ListeningPorts().at(0);
  EXPECT_EQ(server.Addresses(), std::vector<std::string>{"http://[::]:" + std::to_string(port)});
  // Connecting over IPv4 to the endpoint listed as [::] is what proves that the socket takes both
  // families.
  Testing::TestClient client(port, false);
  ASSERT_TRUE(client.Connected());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.ReadResponse().Status, 404);
}

TEST(EndpointBindingTest, FailureClosesWhatWasBound) {
  const struct {
    const char* name;
    std::string second;
    // Each row expects its own exception type, which is a template argument and cannot be plain
    // table data, hence a callable.
    std::function<bool(KestrelServer&)> failsAsExpected;
  } rows[] = {
      {"unix socket", "http://unix:/tmp/orvane-test.sock",
       [](KestrelServer& server) {
         // A result of 0 means the message begins with this text; what follows it is left open.
         return StartFailure<Core::ArgumentException>(server).find("Only IP endpoints are supported") == 0;
       }},
      {"bad scheme", "ftp://127.0.0.1:0",
       [](KestrelServer& server) { return !StartFailure<Core::InvalidOperationException>(server).empty(); }},
      {"no scheme", "127.0.0.1:0",
       [](KestrelServer& server) {
         return StartFailure<Core::FormatException>(server) == "Invalid url: '127.0.0.1:0'";
       }},
      {"https without a development certificate", "https://127.0.0.1:0",
       [](KestrelServer& server) {
         return StartFailure<Core::InvalidOperationException>(server) ==
                "Unable to configure HTTPS endpoint. No server certificate was specified, and the default developer "
                "certificate could not be found or is out of date.";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::uint16_t port = Testing::FreeLoopbackPort();
    KestrelServer server(SmallServer());
    // The good address comes first and has a known port, so the test can probe it once the second
    // entry has made the start fail.
    server.Addresses() = {"http://127.0.0.1:" + std::to_string(port), row.second};
    EXPECT_TRUE(row.failsAsExpected(server));
    EXPECT_FALSE(Accepts(false, port));
    server.Stop(std::chrono::milliseconds(0));  // harmless after a failed start
  }
}

TEST(EndpointBindingTest, OtherBindErrorsCarryTheSystemsText) {
  // 192.0.2.1 (RFC 5737, documentation only) is not an address of this machine.
  KestrelServer server(SmallServer());
  // Port 0 rules out a port conflict, leaving the address itself as the reason for the failure.
  server.Addresses() = {"http://192.0.2.1:0"};
  try {
    server.Start(NotFound);
    FAIL() << "the bind succeeded";
  } catch (const Core::SocketException& error) {
#if defined(_WIN32)
    EXPECT_EQ(error.Message(), SocketErrorText(WSAEADDRNOTAVAIL));
#else
    EXPECT_EQ(error.Message(), "Cannot assign requested address");
#endif
  }
}

// Windows: the handles' inheritance is checked in the socket options' own tests.
#if !defined(_WIN32)

// The socket descriptors of this process whose local port is `port`.
std::vector<int> SocketsOnPort(std::uint16_t port) {
  std::vector<int> found;
  // On Linux this folder has one entry for each open descriptor of the process; the deleter closes
  // it on return.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("/proc/self/fd"), closedir);
  while (dirent* entry = readdir(folder.get())) {
    // The entries "." and ".." turn into 0 here and are dropped below together with the standard
    // streams.
    const int fd = std::atoi(entry->d_name);
    sockaddr_storage address{};
    // Set anew for each descriptor because getsockname overwrites it.
    socklen_t length = sizeof address;
    // getsockname fails for descriptors that are not sockets, such as the folder's own.
    if (fd <= 2 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      continue;
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    // The port is stored in network byte order. An accepted socket shares its listener's local
    // port, so both kinds are found.
    if (address.ss_family == AF_INET && ntohs(v4->sin_port) == port) {
      found.push_back(fd);
    }
  }
  return found;
}

TEST(EndpointBindingTest, SocketsAreCloseOnExecAndAcceptedOnesNoDelay) {
  KestrelServer server(SmallServer());
  server.Addresses() = {"http://127.0.0.1:0"};
  server.Start(NotFound);
  const std::uint16_t port = server.ListeningPorts().at(0);
  Testing::TestClient client(port);
  ASSERT_TRUE(client.Connected());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(client.ReadResponse().Status, 404);  // the connection is accepted by now

  int listening = 0;
  int accepted = 0;
  for (const int fd : SocketsOnPort(port)) {
    if (fd == client.Fd()) {
      continue;
    }
    SCOPED_TRACE(fd);
    // Checked for the listener and the accepted socket alike: without the flag, a program started
    // by this process would inherit them.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    int value = 0;
    socklen_t length = sizeof value;
    // Nonzero only for a listening socket, which tells the listener from the accepted connection.
    getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &length);
    if (value != 0) {
      ++listening;
      continue;
    }
    ++accepted;
    length = sizeof value;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_NE(value, 0);
  }
  // The exact counts also show that the loop found both sockets, so the checks above cannot pass
  // by never running.
  EXPECT_EQ(listening, 1);
  EXPECT_EQ(accepted, 1);
}
#endif

TEST(EndpointBindingTest, StartTwiceFailsAndStopTwiceIsHarmless) {
  KestrelServer server(SmallServer());
  server.Addresses() = {"http://127.0.0.1:0"};
  server.Start(NotFound);
  // The first start is still running here; the second must throw and leave the server able to
  // stop.
  EXPECT_THROW(server.Start(NotFound), Core::InvalidOperationException);
  server.Stop(std::chrono::milliseconds(100));
  server.Stop(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace Orvane::Server
