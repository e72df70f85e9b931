// HTTPS entries of "urls" with a development certificate in the program's home: curl over TLS,
// the versions that are refused, and a plain request to the TLS port.

#include <signal.h>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// Starts a program for each test on a port the system picks and stops it with Ctrl+C afterwards.
// The tests reach it through port_, which SetUp reads from the output.
class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kTargetIsWindows) {
      GTEST_SKIP() << kWindowsHttpsSkip;
    }
    ASSERT_FALSE(home_.certificate.thumbprint.empty());
    app_ = std::make_unique<Orvane>(home_.With(WithUrls("https://127.0.0.1:0")));
    // The listening line is written before the started line, so the address can be read once this
    // wait is over.
    ASSERT_TRUE((*app_)->WaitForOutput(kStartedLine)) << (*app_)->Output() << (*app_)->Errors();
    const std::string shown = "Now listening on: https://127.0.0.1:";
    const std::string& out = (*app_)->Output();
    const std::size_t at = out.find(shown);
    ASSERT_NE(at, std::string::npos) << out;
    // stoi stops at the first character that is no digit, here the line end: a port shown as 49152
    // gives 49152.
    port_ = std::stoi(out.substr(at + shown.size()));
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped or failed, and then app_ may be empty.
    if (app_) {
      (*app_)->Signal(SIGINT);
      EXPECT_EQ((*app_)->WaitForExit(), 0);
      EXPECT_EQ((*app_)->Errors(), "");
    }
  }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

  // Must stay ahead of app_: members are destroyed in reverse order, so the program goes before
  // its home.
  HomeWithCertificate home_;
  std::unique_ptr<Orvane> app_;
  int port_ = 0;
};

TEST_F(Https, CurlGetsTheAnswersOfPlainHttp) {
  int code = -1;
  const std::string head =
      RunCommand({"/usr/bin/curl", "-sS", "--cacert", home_.certificate.certificateFile, "-D", "-", "-o", "/dev/null",
                  "-w", "%{http_version} %{ssl_verify_result}", Url("/missing.html")},
                 &code);
  EXPECT_EQ(code, 0) << head;
  EXPECT_EQ(head.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Length: 0\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Server: Kestrel\r\n"), std::string::npos) << head;
  // -D - writes the headers to standard output and -w adds its text after them, so what follows
  // the last line end is the HTTP version and the verify result, where 0 means verified.
  EXPECT_EQ(head.substr(head.rfind("\r\n") + 2), "1.1 0") << "HTTP/1.1, the certificate verified";
  // curl offers h2 and http/1.1 by ALPN; a second request reuses the connection.
  const std::string two =
      RunCommand({"/usr/bin/curl", "-sS", "--http2", "--cacert", home_.certificate.certificateFile, "-o", "/dev/null",
                  "-o", "/dev/null", "-w", "%{http_version} %{num_connects}\n", Url("/a"), Url("/b")},
                 &code);
  EXPECT_EQ(code, 0) << two;
  // One line per URL: the first opens one connection, the second opens none because it reuses that
  // one. Both stay at 1.1 although h2 was offered.
  EXPECT_EQ(two, "1.1 1\n1.1 0\n");
}

TEST_F(Https, OnlyTls12IsSpoken) {
  const struct {
    const char* name;
    // The TLS 1.1 row lowers the security level because recent OpenSSL refuses that version by
    // itself at the default level, and the row would then say nothing about the server.
    std::vector<std::string> options;
    bool connects;
  } rows[] = {
      {"TLS 1.2", {"-tls1_2"}, true},
      {"TLS 1.1 refused", {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}, false},
      {"TLS 1.3 refused", {"-tls1_3"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> command{"/usr/bin/openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port_),
                                     "-brief"};
    command.insert(command.end(), row.options.begin(), row.options.end());
    int code = -1;
    RunCommand(command, &code);
    EXPECT_EQ(code == 0, row.connects);
  }
}

TEST_F(Https, PlainHttpToTheTlsPortIsNeverServed) {
  const std::string answer = Exchange("127.0.0.1", port_, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // A TLS alert or nothing at all may come back, but not an HTTP answer.
  EXPECT_EQ(answer.find("HTTP/1.1"), std::string::npos) << answer;
}

}  // namespace
}  // namespace Orvane::Testing
