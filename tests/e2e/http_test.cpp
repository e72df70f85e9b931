// The HTTP answers of the running executable at the edges of its limits.

#include <signal.h>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// Gives each test its own running executable on its own port. A test passes only if, besides its
// own checks, the process then ends on SIGINT with exit code 0 and nothing on standard error, so
// no request sent in a test may make it log an error there.
class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    app_ = std::make_unique<Orvane>(WithUrls("http://127.0.0.1:" + std::to_string(port_)));
    // Waiting for the started line keeps the first request from arriving before the server is
    // ready. If it never comes, the fatal failure skips the test body, but TearDown still runs.
    ASSERT_TRUE((*app_)->WaitForOutput(kStartedLine)) << (*app_)->Output() << (*app_)->Errors();
  }
  void TearDown() override {
    (*app_)->Signal(SIGINT);
    EXPECT_EQ((*app_)->WaitForExit(), 0);
    EXPECT_EQ((*app_)->Errors(), "");
  }
  std::string Send(const std::string& request) { return Exchange("127.0.0.1", port_, request); }

  int port_ = 0;
  std::unique_ptr<Orvane> app_;
};

TEST_F(Http, NotFoundFraming) {
  const std::string r = Send("GET /nothing?x=1 HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(r), "HTTP/1.1 404 Not Found");
  EXPECT_NE(r.find("\r\nContent-Length: 0\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nServer: Kestrel\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nDate: "), std::string::npos) << r;
  EXPECT_EQ(r.substr(r.size() - 4), "\r\n\r\n") << "no body";
}

TEST_F(Http, Http10ClosesUnlessKeptAlive) {
  const std::string closed = Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusLine(closed), "HTTP/1.1 404 Not Found");
  EXPECT_NE(closed.find("\r\nConnection: close\r\n"), std::string::npos) << closed;
  // Two requests on one kept-alive HTTP/1.0 connection, the second closing it.
  const std::string both = Send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(both.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << both;
  // The first answer's status line is at position 0, so a search from 10 can only find a second
  // one.
  EXPECT_NE(both.find("HTTP/1.1 404", 10), std::string::npos) << both;
}

// Every row goes to the same process over a Send of its own, so the server must also keep
// answering after each refusal.
TEST_F(Http, LimitsAtTheirEdges) {
  struct Row {
    std::string name;
    std::string request;
    std::string status;
  };
  // The fixed parts take 16 bytes: 5 for "GET /", 9 for " HTTP/1.1" and 2 for the line end. For
  // 8192 the path gets 8176 letters, so the limit counts the line end too. A total below 16 would
  // wrap around.
  auto line = [](std::size_t total) {
    // "GET /aaa... HTTP/1.1\r\n" of exactly `total` bytes.
    return "GET /" + std::string(total - 16, 'a') + " HTTP/1.1\r\n";
  };
  // Gives exactly `count` fields, Host included, since the loop starts at 1. The row at the limit
  // takes 99 of them and adds Connection as the hundredth.
  auto headers = [](int count) {
    std::string h = "Host: x\r\n";
    for (int i = 1; i < count; ++i) {
      h += "X-" + std::to_string(i) + ": v\r\n";
    }
    return h;
  };
  // Where a limit has an accepted side, its row stands next to the refused one. The oversized body
  // is only announced, never sent, so the 413 has to come from Content-Length alone. The large
  // header block has just two fields, which keeps the field count from being the cause of its 431.
  const Row rows[] = {
      {"request line of 8192 bytes", line(8192) + "Host: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"request line of 8193 bytes", line(8193) + "Host: x\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"100 header fields", "GET / HTTP/1.1\r\n" + headers(99) + "Connection: close\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"101 header fields", "GET / HTTP/1.1\r\n" + headers(101) + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"header block above 32768 bytes", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(32768, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"body above 30,000,000 bytes", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 30000001\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"body of 30,000,000 bytes",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 30000000\r\nConnection: close\r\n\r\n" +
           std::string(30'000'000, 'z'),
       "HTTP/1.1 404 Not Found"},
      {"POST without a length", "POST / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 411 Length Required"},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"two Host fields", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
      {"asterisk with GET", "GET * HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string r = Send(row.request);
    EXPECT_EQ(StatusLine(r), row.status) << r;
    // The rows that expect 404 ask for the close themselves. The refused requests do not, so there
    // the header shows that the server decided to close.
    if (row.status.find(" 404 ") == std::string::npos) {
      EXPECT_NE(r.find("\r\nConnection: close\r\n"), std::string::npos) << r;
      EXPECT_NE(r.find("\r\nContent-Length: 0\r\n"), std::string::npos) << r;
    }
  }
}

// The targets cover a dot segment, an encoded slash, a two-byte UTF-8 letter, encoded dot segments
// that climb above the root, and %ff, a byte that is never valid in UTF-8.
TEST_F(Http, PathIsDecodedBeforeThePipeline) {
  // Only the 404 can be seen yet; what matters is that every one of these is answered.
  for (const char* target : {"/a/../b.txt", "/a%2Fb.txt", "/caf%C3%A9.html", "/%2e%2e/%2e%2e/etc/passwd", "/%ff"}) {
    SCOPED_TRACE(target);
    const std::string r = Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // Twelve characters are just "HTTP/1.1 404", which leaves the reason phrase out of the
    // comparison.
    EXPECT_EQ(StatusLine(r).substr(0, 12), "HTTP/1.1 404") << r;
  }
}

}  // namespace
}  // namespace Orvane::Testing
