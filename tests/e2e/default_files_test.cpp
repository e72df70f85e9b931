// Folder requests against the running executable: default documents, redirects, the end of
// the pipeline, and the failure of a redirect whose query no header value may hold.

#include <signal.h>

#include <filesystem>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// Runs the executable over a small site and checks how requests for folders are answered. Every
// test gets its own temporary folder, port and process: SetUp writes the site, starts the program
// and waits until it reports that it has started, and TearDown interrupts it and expects a quiet
// exit. Requests go out in two ways, through curl for ordinary targets and over a plain socket for
// bytes that must arrive unaltered. Both return head and body as one string, which the tests pick
// apart with StatusLine and HasField.
class DefaultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    app_ = std::make_unique<Orvane>(WithUrls("http://127.0.0.1:" + std::to_string(port_)), std::vector<std::string>{},
                                    true, [](const std::string& folder) {
                                      const std::filesystem::path site = std::filesystem::path(folder) / "plix";
                                      WriteSiteFile(site / "index.html", "home page");
                                      WriteSiteFile(site / "docs" / "index.htm", "docs page");
                                      // The name in UTF-8 bytes; requests spell it "/caf%C3%A9",
                                      // so finding it depends on percent-decoding.
                                      WriteSiteFile(site / "caf\xC3\xA9" / "index.html", "cafe page");
                                      // This folder holds two candidates, and the expected body
                                      // "my docs page" shows that default.htm is preferred to
                                      // index.html.
                                      WriteSiteFile(site / "My Docs" / "default.htm", "my docs page");
                                      WriteSiteFile(site / "My Docs" / "index.html", "not this one");
                                      WriteSiteFile(site / "bare" / "page.txt", "no default document");
                                    });
    // Requests sent before this line appears could be refused. A failed ASSERT here also skips the
    // test's body.
    ASSERT_TRUE((*app_)->WaitForOutput(kStartedLine)) << (*app_)->Output() << (*app_)->Errors();
  }
  void TearDown() override {
    (*app_)->Signal(SIGINT);
    // An exit code of 0 means the program handled the signal: had SIGINT killed it, WaitForExit
    // would give 128 + 2 = 130.
    EXPECT_EQ((*app_)->WaitForExit(), 0);
    EXPECT_EQ((*app_)->Errors(), "");
  }

  // curl's answer, head and body, for a target sent as written (no dot-segment removal, no
  // redirect followed).
  std::string Curl(const std::string& target, const std::string& method = "GET") {
    int code = -1;
    std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "--path-as-is"};
    // "-X HEAD" would change only the method's name and leave curl waiting for the announced body;
    // "--head" makes it expect none. For other methods "-D -" puts the head on standard output
    // before the body.
    if (method == "HEAD") {
      argv.push_back("--head");
    } else {
      argv.insert(argv.end(), {"-D", "-", "-X", method});
    }
    argv.push_back("http://127.0.0.1:" + std::to_string(port_) + target);
    const std::string answer = RunCommand(argv, &code);
    EXPECT_EQ(code, 0) << target;
    return answer;
  }
  std::string Send(const std::string& target) {
    // "Connection: close" lets Exchange return when the server closes, not after its time-out.
    return Exchange("127.0.0.1", port_, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }

  int port_ = 0;
  std::unique_ptr<Orvane> app_;
};

TEST_F(DefaultFiles, FolderRequestsAreRewrittenRedirectedOrNotFound) {
  // A redirect re-encodes the path but copies the query: "/caf%c3%a9?q=%C3%A9" leads to
  // "/caf%C3%A9/?q=%C3%A9", with upper-case hex in the path. Only GET and HEAD are redirected;
  // DELETE of the same folder is a 404.
  const struct Row {
    const char* method;
    const char* target;
    const char* status;
    const char* location;  // empty: no "Location"
    const char* body;
  } rows[] = {
      {"GET", "/", "200 OK", "", "home page"},
      {"GET", "/?t=638713296000000000", "200 OK", "", "home page"},
      {"GET", "/docs/", "200 OK", "", "docs page"},
      {"GET", "/docs/?x=1", "200 OK", "", "docs page"},
      {"GET", "/My%20Docs/", "200 OK", "", "my docs page"},
      {"GET", "/caf%C3%A9/", "200 OK", "", "cafe page"},
      {"HEAD", "/docs/", "200 OK", "", ""},
      {"GET", "/docs", "301 Moved Permanently", "/docs/", ""},
      {"GET", "/docs?x=1&y=2", "301 Moved Permanently", "/docs/?x=1&y=2", ""},
      {"HEAD", "/docs", "301 Moved Permanently", "/docs/", ""},
      {"GET", "/My%20Docs", "301 Moved Permanently", "/My%20Docs/", ""},
      {"GET", "/caf%C3%A9", "301 Moved Permanently", "/caf%C3%A9/", ""},
      {"GET", "/caf%c3%a9?q=%C3%A9", "301 Moved Permanently", "/caf%C3%A9/?q=%C3%A9", ""},
      {"GET", "/bare", "404 Not Found", "", ""},
      {"GET", "/bare/", "404 Not Found", "", ""},
      {"GET", "/nothing/", "404 Not Found", "", ""},
      {"DELETE", "/docs", "404 Not Found", "", ""},
      {"OPTIONS", "/docs/", "404 Not Found", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.target);
    const std::string r = Curl(row.target, row.method);
    const std::string status = row.status;
    EXPECT_EQ(StatusLine(r), "HTTP/1.1 " + status) << r;
    if (*row.location != '\0') {
      EXPECT_TRUE(HasField(r, std::string("Location: ") + row.location)) << r;
    } else {
      EXPECT_EQ(r.find("Location"), std::string::npos) << r;
    }
    if (status == "200 OK") {
      EXPECT_TRUE(HasField(r, "Content-Type: text/html")) << r;
    } else {
      // The server adds "Content-Length: 0" only where a body may follow, and never for HEAD.
      EXPECT_EQ(HasField(r, "Content-Length: 0"), std::string(row.method) != "HEAD") << r;
    }
    // Matching from the blank line to the end also proves that an empty body is really empty.
    EXPECT_TRUE(r.ends_with(std::string("\r\n\r\n") + row.body)) << r;
  }
}

TEST_F(DefaultFiles, ARedirectWhoseQueryIsNoHeaderValueIsAServerError) {
  // Sent raw: curl would not send these bytes as they are.
  for (const char* target : {"/docs?a=\x01", "/docs?a=\x7F", "/docs?a=\tb", "/docs?a=\xC3\xA9"}) {
    // PrintToString escapes the control bytes, so the trace stays readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(target)));
    const std::string r = Send(target);
    EXPECT_EQ(StatusLine(r), "HTTP/1.1 500 Internal Server Error") << r;
    EXPECT_EQ(r.find("Location"), std::string::npos) << r;
    EXPECT_TRUE(HasField(r, "Content-Length: 0")) << r;
    EXPECT_TRUE(r.ends_with("\r\n\r\n")) << r;
  }
  // The server goes on answering.
  EXPECT_EQ(StatusLine(Send("/docs")), "HTTP/1.1 301 Moved Permanently");
}

}  // namespace
}  // namespace Orvane::Testing
