// The default start with a development certificate in the program's home: "https://localhost:5001"
// after "http://localhost:5000", and a start that fails when 5001 is taken.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

TEST(HttpsOnPort5001, DefaultStartAddsTheTlsAddressAndServesOnBothLoopbacks) {
  if (kTargetIsWindows) {
    GTEST_SKIP() << kWindowsHttpsSkip;
  }
  // Declared before the program and so destroyed after it: the home stays in place while the
  // program uses it.
  HomeWithCertificate home;
  Orvane app(home.With(BaseEnvironment()));
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  EXPECT_NE(app->Output().find("Now listening on: http://localhost:5000\r\n"
                               "Now listening on: https://localhost:5001\r\n"),
            std::string::npos)
      << app->Output();
  // The name may resolve to either loopback, so the two literal addresses pin IPv6 and IPv4
  // separately. Curl also checks the certificate against the host in the URL, so exit code 0 means
  // that it covers all three spellings.
  for (const char* url : {"https://localhost:5001/missing", "https://[::1]:5001/missing", "https://127.0.0.1:5001/x"}) {
    SCOPED_TRACE(url);
    int code = -1;
    // The body goes to /dev/null and -w prints the status code, which leaves exactly 404 on
    // standard output.
    const std::string status = RunCommand({"/usr/bin/curl", "-sS", "--cacert", home.certificate.certificateFile, "-o",
                                           "/dev/null", "-w", "%{http_code}", url},
                                          &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status, "404");
  }
  // rfind from position 0 can match at the very start and nowhere else, so this is a prefix test;
  // what follows t= is left open. The opener gets the plain HTTP address although HTTPS is served
  // too.
  EXPECT_EQ(app.OpenerLog().rfind("call: 1\narg: http://localhost:5000/?t=", 0), 0u) << app.OpenerLog();
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
}

TEST(HttpsOnPort5001, Port5001TakenEndsTheStart) {
  if (kTargetIsWindows) {
    GTEST_SKIP() << kWindowsHttpsSkip;
  }
  HomeWithCertificate home;
  // Another program's socket on 127.0.0.1:5001.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;  // past the previous test's connections in TIME_WAIT
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(5001);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  // The holder has to be listening before the program starts, or the program could bind 5001
  // first.
  Orvane app(home.With(BaseEnvironment()));
  const auto code = app->WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(app->Output(), "");
  EXPECT_EQ(app->Errors(),
            "Unhandled Exception: Orvane.Core.IOException: Failed to bind to address "
            "https://127.0.0.1:5001: address already in use.\r\n");
  EXPECT_EQ(app.OpenerLog(), "");
  // No listener may be left behind on 5000, the address that the default start lists first.
  EXPECT_EQ(Exchange("127.0.0.1", 5000, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"), "connect failed") << "5000 closed again";
  ::close(holder);
}

}  // namespace
}  // namespace Orvane::Testing
