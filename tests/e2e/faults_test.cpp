// The running executable when things go wrong around it: a client that resets in the middle
// of a large answer, a file changed while it is being sent, the site folder removed, links
// out of it, a file it may no longer read, no descriptor left, and a stop while large files
// are on their way.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

#include "e2e.h"
#include "testing/pattern_text.h"
#include "testing/sockets.h"

namespace Orvane::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Larger than all the buffers between the file and the client together (the server's socket
// may hold a few MiB), so that the server is still copying it when a test steps in.
constexpr std::size_t kBig = 32 << 20;
constexpr int kGuardMs = 15'000;

void WriteSiteFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Get(std::string_view target, std::string_view method = "GET") {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string Once(std::string_view target, std::string_view method = "GET") {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

std::string BodyOf(const std::string& response) {
  const std::size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

bool HasField(const std::string& head, const std::string& field) {
  return head.find("\r\n" + field + "\r\n") != std::string::npos;
}

// One connection read at the client's own pace. Its receive buffer is small, so that the
// server's copy stays within a few MiB of what the client has read.
class Download {
 public:
  explicit Download(int port, int receiveBuffer = 4096) : fd_(OpenTestSocket(AF_INET)) {
    if (receiveBuffer > 0) {
      SetIntOption(fd_, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Download() {
    if (fd_ != kNoSocket) {
      CloseTestSocket(fd_);
    }
  }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  bool Connected() const { return connected_; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), kSendNoSignal);
      if (n <= 0) {
        return false;
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The next answer's head, with its blank line; its body stays unread.
  std::string ReadHead() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) {
        return std::exchange(pending_, {});
      }
    }
    std::string head = pending_.substr(0, end + 4);
    pending_.erase(0, end + 4);
    return head;
  }

  // `count` bytes of the body, fewer when the server ends the connection first.
  std::string ReadBody(std::size_t count) {
    std::string body;
    body.reserve(count);
    while (body.size() < count) {
      if (pending_.empty() && !Fill()) {
        break;
      }
      const std::size_t take = std::min(count - body.size(), pending_.size());
      body.append(pending_, 0, take);
      pending_.erase(0, take);
    }
    return body;
  }

  std::string ReadToEnd() {
    while (Fill()) {
    }
    return std::exchange(pending_, {});
  }

  // The server has ended the connection (by a close or a reset) with nothing more to read.
  bool ServerClosed() { return pending_.empty() && !Fill(); }

  // Ends the connection with a reset, as a client that gives up does.
  void Reset() {
    const linger abrupt{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    CloseTestSocket(fd_);
    fd_ = kNoSocket;
  }

 private:
  bool Fill() {
    if (PollTestSocket(fd_, POLLIN, kGuardMs) <= 0) {
      return false;
    }
    char buffer[1 << 16];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  TestSocket fd_;
  bool connected_ = false;
  std::string pending_;
};

// The descriptors that the process under test holds open, those numbered below `below`
// only; -1 where they cannot be counted (a Windows program under Wine holds Wine's as well).
int OpenDescriptors(pid_t pid, int below = INT_MAX) {
  if (kTargetIsWindows) {
    return -1;
  }
  std::error_code error;
  int count = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    count += std::atoi(it->path().filename().c_str()) < below ? 1 : 0;
  }
  return error ? -1 : count;
}

// Waits, bounded, until the process holds at most `most` descriptors (of those numbered
// below `below`); the count then.
int DescriptorsOnceAtMost(pid_t pid, int most, int below = INT_MAX) {
  int count = OpenDescriptors(pid, below);
  for (int i = 0; i < 100 && count > most; ++i) {
    std::this_thread::sleep_for(50ms);
    count = OpenDescriptors(pid, below);
  }
  return count;
}

Environment OnPort(int port) { return WithUrls("http://127.0.0.1:" + std::to_string(port)); }

// A stand-in browser opener that does nothing (the recording one looks at port 5000).
constexpr const char* kQuietOpener = "#!/bin/sh\nexit 0\n";

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    app_ = std::make_unique<Orvane>(
        OnPort(port_), std::vector<std::string>{}, true,
        [this](const std::string& folder) {
          const fs::path site = fs::path(folder) / "plix";
          WriteSiteFile(site / "big.bin", Big());
          WriteSiteFile(site / "small.txt", "small");
          WriteSiteFile(site / "index.html", "home");
          WriteSiteFile(site / "sub" / "index.html", "sub");
        },
        std::vector<std::string>{}, kQuietOpener);
    ASSERT_TRUE((*app_)->WaitForOutput(kStartedLine)) << (*app_)->Output() << (*app_)->Errors();
    // A connection on every I/O queue, so that each has made its own descriptors before a
    // test counts them.
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(BodyOf(Ask(Once("/small.txt"))), "small");
    }
  }
  void TearDown() override {
    (*app_)->Signal(SIGINT);
    EXPECT_EQ((*app_)->WaitForExit(), 0);
    EXPECT_EQ((*app_)->Errors(), "");
  }

  static const std::string& Big() {
    static const std::string big = PatternText(kBig);
    return big;
  }
  fs::path Site() const { return fs::path(app_->folder.Path()) / "plix"; }
  std::string Ask(const std::string& request) { return Exchange("127.0.0.1", port_, request); }
  pid_t Pid() const { return (*app_)->Pid(); }

  int port_ = 0;
  std::unique_ptr<Orvane> app_;
};

TEST_F(Faults, AClientThatResetsInTheMiddleOfALargeAnswerCostsNothing) {
  const int before = DescriptorsOnceAtMost(Pid(), 1 << 20);
  for (int i = 0; i < 3; ++i) {
    Download download(port_);
    ASSERT_TRUE(download.Send(Get("/big.bin")));
    ASSERT_EQ(StatusLine(download.ReadHead()), "HTTP/1.1 200 OK");
    ASSERT_EQ(download.ReadBody(1 << 20), Big().substr(0, 1 << 20));
    download.Reset();
  }
  EXPECT_EQ(BodyOf(Ask(Once("/small.txt"))), "small");
  // Each reset connection's socket and file are closed again.
  EXPECT_LE(DescriptorsOnceAtMost(Pid(), before), before);
}

// Once the head is out, the answer keeps the length it announced: a file that shrinks ends
// the answer early and closes the connection; a file that grows sends only what was
// announced; a file replaced or deleted meanwhile is sent as it was opened. The next request
// sees the file as it is now.
TEST_F(Faults, AFileChangedWhileItIsSent) {
  constexpr std::size_t kHalf = kBig / 2;
  struct Row {
    const char* Name;
    std::function<void(const fs::path&)> Change;
    std::size_t Arrives;     // bytes of the original that arrive, from its start
    bool ConnectionKept;     // the connection serves the next request
    std::string NextStatus;  // for HEAD of the file next
    std::string NextLength;  // its Content-Length, where it has one
  };
  const Row rows[] = {
      {"truncated", [](const fs::path& file) { fs::resize_file(file, kHalf); }, kHalf, false, "HTTP/1.1 200 OK",
       std::to_string(kHalf)},
      {"grown",
       [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << std::string(1 << 20, 'g'); },
       kBig, true, "HTTP/1.1 200 OK", std::to_string(kBig + (1 << 20))},
      {"replaced by a rename",
       [](const fs::path& file) {
         WriteSiteFile(file.string() + ".new", "replacement");
         fs::rename(file.string() + ".new", file);
       },
       kBig, true, "HTTP/1.1 200 OK", "11"},
      {"deleted", [](const fs::path& file) { fs::remove(file); }, kBig, true, "HTTP/1.1 404 Not Found", ""},
  };
  const fs::path file = Site() / "big.bin";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    WriteSiteFile(file, Big());
    Download download(port_);
    ASSERT_TRUE(download.Send(Get("/big.bin")));
    const std::string head = download.ReadHead();
    ASSERT_EQ(StatusLine(head), "HTTP/1.1 200 OK");
    ASSERT_TRUE(HasField(head, "Content-Length: " + std::to_string(kBig))) << head;
    row.Change(file);
    const std::string body = download.ReadBody(kBig);
    EXPECT_EQ(body.size(), row.Arrives);
    EXPECT_TRUE(body == std::string_view(Big()).substr(0, row.Arrives)) << "the bytes differ from the file's";
    std::string next;
    if (row.ConnectionKept) {
      ASSERT_TRUE(download.Send(Get("/big.bin", "HEAD")));
      next = download.ReadHead();
    } else {
      EXPECT_TRUE(download.ServerClosed());
      next = Ask(Once("/big.bin", "HEAD"));
    }
    EXPECT_EQ(StatusLine(next), row.NextStatus) << next;
    if (!row.NextLength.empty()) {
      EXPECT_TRUE(HasField(next, "Content-Length: " + row.NextLength)) << next;
    }
  }
  EXPECT_EQ(BodyOf(Ask(Once("/small.txt"))), "small");
}

// The site folder removed while the program runs: nothing is found any more and the folder is
// not made again. One that the user makes again is served from its next request on, since
// every request looks its files up afresh.
TEST_F(Faults, TheSiteFolderRemovedWhileRunning) {
  fs::remove_all(Site());
  for (const char* target : {"/", "/index.html", "/small.txt", "/sub", "/sub/", "/sub/index.html", "/missing.txt"}) {
    SCOPED_TRACE(target);
    const std::string answer = Ask(Once(target));
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 404 Not Found") << answer;
    EXPECT_EQ(BodyOf(answer), "");
  }
  EXPECT_FALSE(fs::exists(Site()));

  WriteSiteFile(Site() / "small.txt", "again");
  EXPECT_EQ(BodyOf(Ask(Once("/small.txt"))), "again");
  EXPECT_EQ(StatusLine(Ask(Once("/"))), "HTTP/1.1 404 Not Found");
}

// Symbolic links in the site are followed wherever they point: what the site's owner links to
// is served under the link's name. No request path leaves the folder by itself.
TEST_F(Faults, LinksOutOfTheSiteAreFollowedAndNothingElseLeavesIt) {
  const fs::path outside = fs::path(app_->folder.Path()) / "outside";
  WriteSiteFile(outside / "secret.txt", "outside");
  std::error_code error;
  fs::create_symlink(outside / "secret.txt", Site() / "link.txt", error);
  if (!error) {
    fs::create_directory_symlink(outside, Site() / "linked", error);
  }
  ASSERT_FALSE(error) << error.message();
  struct Row {
    std::string Target;
    std::string Status;
    std::string Body;
  };
  const Row rows[] = {
      {"/link.txt", "HTTP/1.1 200 OK", "outside"},
      {"/linked/secret.txt", "HTTP/1.1 200 OK", "outside"},
      {"/linked/", "HTTP/1.1 404 Not Found", ""},  // a folder without a default document
      {"/../outside/secret.txt", "HTTP/1.1 404 Not Found", ""},
      {"/%2e%2e/outside/secret.txt", "HTTP/1.1 404 Not Found", ""},
      {"/sub/..%5C..%5Coutside%5Csecret.txt", "HTTP/1.1 404 Not Found", ""},
      {"/sub/..%2F..%2Foutside%2Fsecret.txt", "HTTP/1.1 404 Not Found", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Target);
    const std::string answer = Ask(Once(row.Target));
    EXPECT_EQ(StatusLine(answer), row.Status) << answer;
    EXPECT_EQ(BodyOf(answer), row.Body);
  }
}

// Requests being served when the stop comes finish within the shutdown time-out; one still
// running then is aborted; an idle connection closes at once; the exit code is 0.
TEST(FaultsStop, AStopWhileLargeFilesAreSent) {
  const int port = FreePort();
  Environment environment = OnPort(port);
  // Room for the finishing download to read its 32 MiB on a busy machine, where the whole suite
  // runs beside it.
  environment["ASPNETCORE_SHUTDOWNTIMEOUTSECONDS"] = "6";
  const std::string big = PatternText(kBig);
  Orvane app(
      environment, {}, true,
      [&big](const std::string& folder) {
        WriteSiteFile(fs::path(folder) / "plix" / "big.bin", big);
        WriteSiteFile(fs::path(folder) / "plix" / "small.txt", "small");
      },
      {}, kQuietOpener);
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();

  Download finishing(port);  // reads the rest of its file once the stop has begun
  Download stalled(port);    // reads nothing until the program has ended
  Download idle(port, 0);
  for (Download* download : {&finishing, &stalled}) {
    ASSERT_TRUE(download->Send(Get("/big.bin")));
    ASSERT_EQ(StatusLine(download->ReadHead()), "HTTP/1.1 200 OK");
  }
  ASSERT_TRUE(idle.Send(Get("/small.txt")));
  ASSERT_EQ(StatusLine(idle.ReadHead()), "HTTP/1.1 200 OK");
  ASSERT_EQ(idle.ReadBody(5), "small");

  app->Signal(SIGINT);
  EXPECT_TRUE(idle.ServerClosed());
  // At once: the stalled answer holds the stop until its time-out, and the program still runs.
  EXPECT_FALSE(app->WaitForExit(0ms).has_value());
  const std::string rest = finishing.ReadBody(kBig);
  EXPECT_EQ(rest.size(), kBig);
  EXPECT_TRUE(rest == big) << "the answer that finished differs from the file";
  EXPECT_TRUE(finishing.ServerClosed());  // it takes no further request

  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
  const std::string cut = stalled.ReadToEnd();
  EXPECT_LT(cut.size(), kBig);
  EXPECT_TRUE(cut == std::string_view(big).substr(0, cut.size())) << "what arrived differs from the file";
  EXPECT_NE(app->Output().find("Application is shutting down...\r\n"), std::string::npos) << app->Output();
}

// The lookup needs no right to read the file, the opening does: a file whose permissions are
// taken away after it was found is a server error when it is opened, never a missing file;
// one already being sent goes on to its end.
TEST(FaultsUnprivileged, PermissionsTakenAwayAfterTheLookup) {
  if (const std::string why = WhyNotAsNobody(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const int port = FreePort();
  Environment environment = OnPort(port);
  environment["PATH"] = "/nonexistent";  // no browser opens
  const std::string big = PatternText(kBig);
  Orvane app(
      environment, {}, false,
      [&big](const std::string& folder) {
        ::chmod(folder.c_str(), 0755);
        const fs::path site = fs::path(folder) / "plix";
        WriteSiteFile(site / "big.bin", big);
        WriteSiteFile(site / "index.html", "home");
        ::chmod(site.c_str(), 0755);
        ::chmod((site / "big.bin").c_str(), 0644);
        ::chmod((site / "index.html").c_str(), 0644);
      },
      kAsNobody);
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  const fs::path site = fs::path(app.folder.Path()) / "plix";
  auto ask = [port](const std::string& request) { return Exchange("127.0.0.1", port, request); };

  Download download(port);
  ASSERT_TRUE(download.Send(Get("/big.bin")));
  ASSERT_EQ(StatusLine(download.ReadHead()), "HTTP/1.1 200 OK");
  ::chmod((site / "big.bin").c_str(), 0);
  ::chmod((site / "index.html").c_str(), 0);
  EXPECT_TRUE(download.ReadBody(kBig) == big) << "the answer under way did not arrive whole";

  EXPECT_EQ(StatusLine(ask(Once("/big.bin", "HEAD"))), "HTTP/1.1 200 OK");  // the lookup still finds it
  for (const char* target : {"/big.bin", "/", "/index.html"}) {
    SCOPED_TRACE(target);
    const std::string refused = ask(Once(target));
    EXPECT_EQ(StatusLine(refused), "HTTP/1.1 500 Internal Server Error") << refused;
    EXPECT_TRUE(HasField(refused, "Content-Length: 0")) << refused;
    EXPECT_EQ(BodyOf(refused), "");
  }
  ::chmod((site / "index.html").c_str(), 0644);
  EXPECT_EQ(BodyOf(ask(Once("/"))), "home");
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
}

// With every descriptor in use, a file that cannot be opened is a server error, never a
// missing file, and the program serves again as soon as descriptors are free.
TEST(FaultsDescriptors, OutOfDescriptorsWhileFilesAreOpen) {
  if (kTargetIsWindows) {
    GTEST_SKIP() << "Windows has no descriptor limit that a test could lower";
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the undefined-behaviour checks open a pipe to probe memory, which fails without descriptors";
#endif
  if (::access("/usr/bin/prlimit", X_OK) != 0) {
    GTEST_SKIP() << "lowering the program's open-file limit needs prlimit";
  }
  constexpr int kLimit = 160;
  const int port = FreePort();
  Environment environment = OnPort(port);
  Orvane app(
      environment, {}, true,
      [](const std::string& folder) {
        WriteSiteFile(fs::path(folder) / "plix" / "big.bin", PatternText(kBig));
        WriteSiteFile(fs::path(folder) / "plix" / "small.txt", "small");
        WriteSiteFile(fs::path(folder) / "plix" / "index.html", "home");
      },
      {"/usr/bin/prlimit", "--nofile=" + std::to_string(kLimit)}, kQuietOpener);
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  const pid_t pid = app->Pid();

  // Connections kept open until one descriptor is left; the first of them holds a large file
  // open, which takes that last one. Only the numbers below the limit count: one that the
  // program inherited may lie above it.
  const auto used = [pid] { return OpenDescriptors(pid, kLimit); };
  std::vector<std::unique_ptr<Download>> held;
  while (used() < kLimit - 1 && held.size() < kLimit) {
    held.push_back(std::make_unique<Download>(port));
    ASSERT_TRUE(held.back()->Send(Get("/small.txt", "HEAD")));
    ASSERT_EQ(StatusLine(held.back()->ReadHead()), "HTTP/1.1 200 OK");
  }
  ASSERT_EQ(used(), kLimit - 1);
  ASSERT_GE(held.size(), 4U);
  Download& holder = *held[0];
  ASSERT_TRUE(holder.Send(Get("/big.bin")));
  ASSERT_EQ(StatusLine(holder.ReadHead()), "HTTP/1.1 200 OK");
  ASSERT_EQ(used(), kLimit);

  for (const char* target : {"/small.txt", "/", "/index.html"}) {
    SCOPED_TRACE(target);
    Download& asking = *held[1];
    ASSERT_TRUE(asking.Send(Get(target)));
    const std::string head = asking.ReadHead();
    EXPECT_EQ(StatusLine(head), "HTTP/1.1 500 Internal Server Error") << head;
    EXPECT_TRUE(HasField(head, "Content-Length: 0")) << head;
  }
  // A HEAD opens nothing: it is answered from the lookup.
  ASSERT_TRUE(held[2]->Send(Get("/small.txt", "HEAD")));
  EXPECT_EQ(StatusLine(held[2]->ReadHead()), "HTTP/1.1 200 OK");

  holder.Reset();  // its socket and its file are closed
  ASSERT_LE(DescriptorsOnceAtMost(pid, kLimit - 2, kLimit), kLimit - 2);
  ASSERT_TRUE(held[3]->Send(Get("/small.txt")));
  EXPECT_EQ(StatusLine(held[3]->ReadHead()), "HTTP/1.1 200 OK");
  EXPECT_EQ(held[3]->ReadBody(5), "small");
  held.clear();
  EXPECT_EQ(BodyOf(Exchange("127.0.0.1", port, Once("/small.txt"))), "small");
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
}

}  // namespace
}  // namespace Orvane::Testing
