// The run as a user sees it on the default address: status lines, Ctrl+C and Ctrl+Break, the
// stop, and the start that fails because port 5000 is taken.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// The complete output of a default start up to the started line. The tests compare it with
// equality, so an extra line fails too.
std::string ExpectedStatusLines(const std::string& contentRoot) {
  return "Hosting environment: Production\r\n"
         "Content root path: " +
         TargetPath(contentRoot) +
         "\r\n"
         "Now listening on: http://localhost:5000\r\n" +
         std::string(kStartedLine);
}

TEST(RunOnPort5000, StatusLinesThenServesBothLoopbacksThenStopsOnEachConsoleKey) {
  for (const int key : ConsoleKeys()) {
    SCOPED_TRACE(key == SIGINT ? "Ctrl+C" : "Ctrl+Break");
    // A new program for each key, since the key ends it. It has to be gone at the end of the
    // round, because the next one takes port 5000 as well.
    Orvane app;
    ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
    EXPECT_EQ(app->Output(), ExpectedStatusLines(app.folder.Path()));
    for (const char* host : {"127.0.0.1", "::1"}) {
      const std::string answer = Exchange(host, 5000, "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
      // A 404 is enough here: it shows that the program listens on this loopback, parsed the
      // request and answered it.
      EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << host << ": " << answer;
    }
    app->Signal(key);
    EXPECT_EQ(app->WaitForExit(), 0);
    EXPECT_EQ(app->Output(), ExpectedStatusLines(app.folder.Path()) + "Application is shutting down...\r\n");
    EXPECT_EQ(app->Errors(), "");
  }
}

TEST(RunOnPort5000, CurlSeesTheEndOfThePipeline) {
  Orvane app;
  ASSERT_TRUE(app->WaitForOutput(kStartedLine));
  int code = -1;
  const std::string head =
      RunCommand({"/usr/bin/curl", "-sS", "-D", "-", "-o", "/dev/null", "http://localhost:5000/missing.html"}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(head.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Length: 0\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Server: Kestrel\r\n"), std::string::npos) << head;
  // The date changes from run to run, so the test looks for the header alone; the line end in
  // front ties it to the start of a line.
  EXPECT_NE(head.find("\r\nDate: "), std::string::npos) << head;
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
}

TEST(RunOnPort5000, FurtherPressesDuringTheStopWriteNothing) {
  Environment env = BaseEnvironment();
  // Keeps the stop short, as the request below would never finish by itself.
  env["ASPNETCORE_SHUTDOWNTIMEOUTSECONDS"] = "1";
  Orvane app(env);
  ASSERT_TRUE(app->WaitForOutput(kStartedLine));
  // A request that is still arriving keeps the stop waiting for its time-out.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(5000);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // There is no blank line, so the headers are never complete. The length is 16 bytes for the
  // request line and 9 for Host, 25 together.
  ASSERT_GT(::send(fd, "GET / HTTP/1.1\r\nHost: x\r\n", 25, MSG_NOSIGNAL), 0);
  app->Signal(SIGINT);
  // Waiting for this line makes sure that the presses below fall into the stop and not before it.
  ASSERT_TRUE(app->WaitForOutput("Application is shutting down...\r\n"));
  app->Signal(ConsoleKeys().back());
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  ::close(fd);
  // Equality also shows that the shutdown line was written once, not once per press.
  EXPECT_EQ(app->Output(), ExpectedStatusLines(app.folder.Path()) + "Application is shutting down...\r\n");
  EXPECT_EQ(app->Errors(), "");
}

TEST(RunOnPort5000, OtherTerminationSignalsEndTheProcessWithoutTheStop) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    Orvane app;
    ASSERT_TRUE(app->WaitForOutput(kStartedLine));
    app->Signal(signalNumber);
    // An end by signal is reported as 128 plus its number: 143 for SIGTERM, 129 for SIGHUP.
    EXPECT_EQ(app->WaitForExit(), 128 + signalNumber);
    EXPECT_EQ(app->Output(), ExpectedStatusLines(app.folder.Path()));
    EXPECT_EQ(app->Errors(), "");
  }
}

TEST(RunOnPort5000, SuppressedStatusMessagesLeaveStandardOutputEmpty) {
  for (const char* value : {"TRUE", "1"}) {
    SCOPED_TRACE(value);
    Environment env = BaseEnvironment();
    env["ASPNETCORE_SUPPRESSSTATUSMESSAGES"] = value;
    env["ASPNET_ENV"] = "Staging";  // its obsolete-variable line is silenced too
    Orvane app(env);
    // Served once the 404 comes back.
    std::string answer;
    // With no started line to wait for, the test polls: up to 100 tries with a pause of 50 ms
    // after a refused one, about 5 seconds. If none connects, answer stays empty and the prefix
    // check fails.
    for (int i = 0; i < 100 && answer.empty(); ++i) {
      answer = Exchange("127.0.0.1", 5000, "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
      if (answer == "connect failed") {
        answer.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
    app->Signal(SIGINT);
    EXPECT_EQ(app->WaitForExit(), 0);
    EXPECT_EQ(app->Output(), "");
    EXPECT_EQ(app->Errors(), "");
  }
}

TEST(RunOnPort5000, ArgumentsChangeNothing) {
  // The arguments ask for another port and another environment; the output must still show port
  // 5000 and Production.
  Orvane app(BaseEnvironment(), {"--urls", "http://127.0.0.1:1234", "--environment=Development"});
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  EXPECT_EQ(app->Output(), ExpectedStatusLines(app.folder.Path()));
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
}

// Holds a listening socket of another program on one loopback family.
struct PortHolder {
  int fd;
  explicit PortHolder(bool v6) {
    if (kTargetIsWindows) {
      WaitUntilPortFree(5000, std::chrono::seconds(5));  // Wine may still hold the last program's socket
    }
    fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Connections of earlier tests may linger in TIME_WAIT on the port.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // One family per holder leaves the other loopback free, so the bind error has to name the
    // address of the row under test.
    if (v6) {
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(5000);
      a.sin6_addr = in6addr_loopback;
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(5000);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Fatal assertions cannot be used in a constructor, so the outcome is kept for the test to
    // check. listen is reached only when the bind worked.
    bound = bound && ::listen(fd, 1) == 0;
    // Stays set while the holder lives, whether or not the bind worked, and is cleared after the
    // socket is closed.
    port5000HeldByTest = true;
  }
  ~PortHolder() {
    ::close(fd);
    port5000HeldByTest = false;
  }
  bool bound = false;
};

TEST(RunOnPort5000, PortTakenOnEitherLoopbackEndsTheStartWithTheBindError) {
  struct Row {
    bool v6;
    const char* line;
  };
  const Row rows[] = {
      {false,
       "Unhandled Exception: Orvane.Core.IOException: Failed to bind to address http://127.0.0.1:5000: address "
       "already in use.\r\n"},
      {true,
       "Unhandled Exception: Orvane.Core.IOException: Failed to bind to address http://[::1]:5000: address already "
       "in use.\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // Declared before the program, so the port stays held until the program is gone and is free
    // again for the next row.
    PortHolder holder(row.v6);
    ASSERT_TRUE(holder.bound);
    Orvane app;
    const auto code = app->WaitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    // The bind comes before the status lines, so a start that fails there has written none of
    // them.
    EXPECT_EQ(app->Output(), "");
    EXPECT_EQ(app->Errors(), row.line);
    EXPECT_EQ(app.OpenerLog(), "") << "no browser opens";
  }
}

}  // namespace
}  // namespace Orvane::Testing
