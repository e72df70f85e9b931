// The site's files as the running executable serves them to curl: types, validators,
// conditional and range answers, large files, resumed downloads and the files it may not read.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e.h"
#include "testing/pattern_text.h"

namespace Orvane::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// At 64 KiB a piece this makes 18 full pieces and a last one of 54,919 bytes, so a lost or padded
// tail would show in the comparison.
constexpr std::size_t kBigLength = 1'234'567;
// A folder path that takes the file's full path beyond 260 characters.
const std::string kLongFolder = std::string(100, 'd') + "/" + std::string(100, 'e');

// Binary mode keeps the bytes as they are on the disk. A file that cannot be opened reads as an
// empty string, so a comparison with the expected text fails instead of throwing.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drops the file from the system's memory, so that serving it reads from the disk.
void Evict(const fs::path& file) {
  // The sync comes first because the advice drops only clean pages: bytes still waiting to be
  // written would stay in memory. Offset 0 with length 0 covers the file to its end. If the file
  // cannot be opened, nothing happens.
  const int descriptor = ::open(file.c_str(), O_RDONLY);
  if (descriptor >= 0) {
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
  }
}

std::string BodyOf(const std::string& response) {
  // The head ends at the first blank line, and the 4 skipped below is the length of that
  // separator. A response without one gives an empty body, so a test that expects no body must
  // check the status line as well.
  const std::size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

class StaticFiles : public ::testing::Test {
 protected:
  // Runs before each test, so every test has its own port, process and site folder, and may change
  // files without affecting the others.
  void SetUp() override {
    port_ = FreePort();
    app_ = std::make_unique<Orvane>(
        WithUrls("http://127.0.0.1:" + std::to_string(port_)), std::vector<std::string>{}, true,
        [](const std::string& folder) {
          const fs::path site = fs::path(folder) / "plix";
          WriteSiteFile(site / "index.html", "home page");
          WriteSiteFile(site / "t.txt", PatternText(1234));
          // Set after the write, which would otherwise put the current time on the file. The extra
          // half second shows that Last-Modified is cut to whole seconds: the table expects
          // 00:00:00.
          fs::last_write_time(site / "t.txt", file_clock::from_sys(sys_days{2018y / 12 / 21} + milliseconds{500}));
          WriteSiteFile(site / "big.txt", PatternText(kBigLength));
          // The name on the disk holds the two UTF-8 bytes C3 A9 and a blank; the request spells
          // them %C3%A9 and %20.
          WriteSiteFile(site / "caf\xC3\xA9 menu.txt", "menu");
          WriteSiteFile(site / kLongFolder / (std::string(60, 'f') + ".txt"), "long");
          // The file does exist, so the 404 expected for it comes from its extension and not from
          // a missing file.
          WriteSiteFile(site / "app.mjs", "export {}");
        });
    // No request may be sent before the server listens. A failure here skips the test's body, but
    // TearDown still runs and stops the program.
    ASSERT_TRUE((*app_)->WaitForOutput(kStartedLine)) << (*app_)->Output() << (*app_)->Errors();
  }
  // Each test of this fixture also checks a clean stop: an interrupt must lead to exit code 0 with
  // nothing on the error output, whatever was requested before.
  void TearDown() override {
    (*app_)->Signal(SIGINT);
    EXPECT_EQ((*app_)->WaitForExit(), 0);
    EXPECT_EQ((*app_)->Errors(), "");
  }

  fs::path Site() const { return fs::path(app_->folder.Path()) / "plix"; }
  std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }

  // curl's exit code and what it wrote to standard output.
  std::string Curl(std::vector<std::string> args, int* code) {
    // -sS silences the progress meter but keeps error messages. Both words go in front, so callers
    // pass only what is special to their request.
    args.insert(args.begin(), {"/usr/bin/curl", "-sS"});
    return RunCommand(args, code);
  }

  int port_ = 0;
  // A pointer, because the program can be started only once SetUp has chosen the port.
  std::unique_ptr<Orvane> app_;
};

TEST_F(StaticFiles, AnswersCarryTheirTypesValidatorsAndLengths) {
  const std::string t = PatternText(1234);
  // Both values belong to t.txt exactly as SetUp writes and dates it. The If-None-Match and
  // If-Range rows below repeat the tag's text, so they have to change together with it.
  const std::string tag = "ETag: \"1d498c01db304d2\"";
  const std::string lastModified = "Last-Modified: Fri, 21 Dec 2018 00:00:00 GMT";
  struct Row {
    const char* Name;
    std::vector<std::string> Args;  // before the URL
    std::string Target;
    std::string Status;
    std::vector<std::string> Fields;
    // Bare names without a value: the head must not contain such a field at all.
    std::vector<std::string> NotFields;
    std::string Body;
  };
  // Range bounds include both ends, so 0-99 is 100 bytes. The suffix -34 of 1234 bytes starts at
  // 1234 - 34 = 1200 and ends at 1233. An empty -d makes curl send a POST without a body.
  const Row rows[] = {
      {"the default document",
       {},
       "/?t=638000000000000000",
       "HTTP/1.1 200 OK",
       {"Content-Type: text/html", "Content-Length: 9", "Accept-Ranges: bytes", "Server: Kestrel"},
       {},
       "home page"},
      {"a file",
       {},
       "/t.txt",
       "HTTP/1.1 200 OK",
       {"Content-Type: text/plain", "Content-Length: 1234", tag, lastModified, "Accept-Ranges: bytes"},
       {"Cache-Control", "Expires"},
       t},
      {"HEAD", {"--head"}, "/t.txt", "HTTP/1.1 200 OK", {"Content-Length: 1234", tag, lastModified}, {}, ""},
      {"a range",
       {"-r", "0-99"},
       "/t.txt",
       "HTTP/1.1 206 Partial Content",
       {"Content-Range: bytes 0-99/1234", "Content-Length: 100", tag},
       {},
       t.substr(0, 100)},
      {"a suffix",
       {"-r", "-34"},
       "/t.txt",
       "HTTP/1.1 206 Partial Content",
       {"Content-Range: bytes 1200-1233/1234", "Content-Length: 34"},
       {},
       t.substr(1200)},
      {"two ranges: the whole file", {"-r", "0-9,20-29"}, "/t.txt", "HTTP/1.1 200 OK", {"Content-Length: 1234"}, {}, t},
      {"a range beyond the end",
       {"-r", "5000-"},
       "/t.txt",
       "HTTP/1.1 416 Range Not Satisfiable",
       {"Content-Range: bytes */1234", "Content-Length: 0"},
       {"ETag", "Content-Type"},
       ""},
      {"not modified",
       {"-H", "If-None-Match: \"1d498c01db304d2\""},
       "/t.txt",
       "HTTP/1.1 304 Not Modified",
       {tag, lastModified, "Content-Type: text/plain"},
       {"Content-Length"},
       ""},
      {"modified since",
       {"-H", "If-Modified-Since: Thu, 20 Dec 2018 23:59:59 GMT"},
       "/t.txt",
       "HTTP/1.1 200 OK",
       {"Content-Length: 1234"},
       {},
       t},
      {"precondition failed",
       {"-H", "If-Match: \"other\""},
       "/t.txt",
       "HTTP/1.1 412 Precondition Failed",
       {"Content-Length: 0"},
       {"ETag", "Last-Modified", "Content-Type"},
       ""},
      {"a range kept by If-Range",
       {"-r", "10-19", "-H", "If-Range: \"1d498c01db304d2\""},
       "/t.txt",
       "HTTP/1.1 206 Partial Content",
       {"Content-Range: bytes 10-19/1234"},
       {},
       t.substr(10, 10)},
      {"a range dropped by If-Range",
       {"-r", "10-19", "-H", "If-Range: \"other\""},
       "/t.txt",
       "HTTP/1.1 200 OK",
       {"Content-Length: 1234"},
       {},
       t},
      {"a non-ASCII name", {}, "/caf%C3%A9%20menu.txt", "HTTP/1.1 200 OK", {"Content-Length: 4"}, {}, "menu"},
      {"a long path",
       {},
       "/" + kLongFolder + "/" + std::string(60, 'f') + ".txt",
       "HTTP/1.1 200 OK",
       {"Content-Length: 4"},
       {},
       "long"},
      {"an extension outside the table", {}, "/app.mjs", "HTTP/1.1 404 Not Found", {"Content-Length: 0"}, {}, ""},
      {"POST to a file", {"-d", ""}, "/t.txt", "HTTP/1.1 404 Not Found", {"Content-Length: 0"}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // --head writes the head itself.
    std::vector<std::string> args = row.Args;
    // With -D - the head goes to standard output ahead of the body, so one string holds the whole
    // answer. Only the first argument is looked at, so a row that uses --head must put it first.
    if (args.empty() || args.front() != "--head") {
      args.insert(args.begin(), {"-D", "-"});
    }
    args.push_back(Url(row.Target));
    int code = -1;
    const std::string r = Curl(args, &code);
    // Without --fail curl exits with 0 for statuses such as 404 or 416 too, so this catches only
    // transfers that broke.
    EXPECT_EQ(code, 0) << r;
    EXPECT_EQ(StatusLine(r), row.Status) << r;
    for (const std::string& field : row.Fields) {
      EXPECT_TRUE(HasField(r, field)) << field << "\n" << r;
    }
    for (const std::string& name : row.NotFields) {
      // The line break in front and the colon behind keep the name from matching inside another
      // field's name or value.
      EXPECT_EQ(r.find("\r\n" + name + ":"), std::string::npos) << name << "\n" << r;
    }
    EXPECT_EQ(BodyOf(r), row.Body);
  }
}

// From memory and from the disk alike: the bytes arrive whole, in pieces of 64 KiB.
TEST_F(StaticFiles, ALargeFileArrivesWhole) {
  const fs::path download = fs::path(app_->folder.Path()) / "download.txt";
  // Memory comes first: SetUp has just written the file, so its pages are normally still cached
  // until Evict drops them for the second pass.
  for (const bool fromDisk : {false, true}) {
    SCOPED_TRACE(fromDisk ? "from the disk" : "from memory");
    if (fromDisk) {
      Evict(Site() / "big.txt");
    }
    int code = -1;
    Curl({"-o", download.string(), Url("/big.txt")}, &code);
    EXPECT_EQ(code, 0);
    // Compared inside EXPECT_TRUE so that a difference does not print more than a megabyte of text
    // twice.
    EXPECT_TRUE(ReadFile(download) == PatternText(kBigLength)) << "the download differs";
  }
}

TEST_F(StaticFiles, CurlResumesADownloadAndTakesACompleteOneAsDone) {
  const fs::path partial = fs::path(app_->folder.Path()) / "partial.txt";
  fs::copy_file(Site() / "big.txt", partial);
  // Cutting a true copy leaves a correct beginning, so the server has to supply exactly the
  // remaining 734,567 bytes.
  fs::resize_file(partial, 500'000);
  int code = -1;
  // "-C -" makes curl take the offset from the size of the output file and append what arrives.
  Curl({"-C", "-", "-o", partial.string(), Url("/big.txt")}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ReadFile(partial) == PatternText(kBigLength)) << "the resumed download differs";

  // Complete already: the server answers 416 with bytes */length, which curl takes as done.
  const std::string head = Curl({"-C", "-", "-o", partial.string(), "-D", "-", Url("/big.txt")}, &code);
  EXPECT_EQ(code, 0) << head;
  EXPECT_EQ(StatusLine(head), "HTTP/1.1 416 Range Not Satisfiable") << head;
  EXPECT_TRUE(HasField(head, "Content-Range: bytes */" + std::to_string(kBigLength))) << head;
  // The refused request must leave the finished file alone, with nothing appended to it.
  EXPECT_EQ(fs::file_size(partial), kBigLength);
}

TEST(StaticFilesUnprivileged, AFileTheUserMayNotReadIsAServerError) {
  // The reason is empty when the program can be run as nobody; otherwise the test is skipped, not
  // failed.
  if (const std::string why = WhyNotAsNobody(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const int port = FreePort();
  Environment environment = WithUrls("http://127.0.0.1:" + std::to_string(port));
  environment["PATH"] = "/nonexistent";  // no browser opens
  // The site is root's and readable to others, but for one file; the program runs as nobody.
  Orvane app(
      environment, {}, false,
      [](const std::string& folder) {
        ::chmod(folder.c_str(), 0755);
        // To reach a file, nobody needs the execute right on the folders above it, hence 0755 on
        // both. Mode 0 on secret.txt bars opening it but not looking up its size and time, which
        // is why GET and HEAD differ below.
        const fs::path site = fs::path(folder) / "plix";
        WriteSiteFile(site / "open.txt", "open");
        WriteSiteFile(site / "secret.txt", "secret");
        ::chmod(site.c_str(), 0755);
        ::chmod((site / "open.txt").c_str(), 0644);
        ::chmod((site / "secret.txt").c_str(), 0);
      },
      kAsNobody);
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  // Begins with a blank because the method and target are put in front of it. Connection: close
  // has the server end the connection after its answer.
  const std::string request = " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string refused = Exchange("127.0.0.1", port, "GET /secret.txt" + request);
  EXPECT_EQ(StatusLine(refused), "HTTP/1.1 500 Internal Server Error") << refused;
  EXPECT_TRUE(HasField(refused, "Content-Length: 0")) << refused;
  // The lookup succeeded before the open failed, so this makes sure that no validator of the file
  // slips into the error answer.
  EXPECT_EQ(refused.find("ETag"), std::string::npos) << refused;
  EXPECT_EQ(BodyOf(refused), "");
  // HEAD opens nothing: it answers from the lookup.
  EXPECT_EQ(StatusLine(Exchange("127.0.0.1", port, "HEAD /secret.txt" + request)), "HTTP/1.1 200 OK");
  // A readable file is still served after the failure, so one refused file does not stop the
  // server.
  EXPECT_EQ(BodyOf(Exchange("127.0.0.1", port, "GET /open.txt" + request)), "open");
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
}

}  // namespace
}  // namespace Orvane::Testing
