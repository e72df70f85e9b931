// The request path over real loopback sockets: framing, keep-alive and pipelining, rejected
// requests, time-outs, failing stages and bodies, back-pressure and the orderly stop.
#include "server/kestrel_server.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/test_client.h"

namespace Orvane::Server {
namespace {

using namespace std::chrono_literals;
using Testing::RawResponse;
using Testing::TestClient;

// A body of `size` bytes of 'x' made on demand; it fails once `failAfter` bytes are out.
class GeneratedBody final : public Http::IBodySource {
 public:
  explicit GeneratedBody(std::int64_t size, std::int64_t failAfter = -1) : left_(size), failAfter_(failAfter) {}
  std::int64_t Length() const noexcept override { return left_ + given_; }
  std::size_t ReadSize() const noexcept override { return static_cast<std::size_t>(-1); }
  std::size_t Read(std::span<std::byte> buffer, Http::IBodyReadCompletion& /*completion*/) override {
    if (failAfter_ >= 0 && given_ >= failAfter_) {
      throw std::runtime_error("the body failed");
    }
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left_, static_cast<std::int64_t>(buffer.size())));
    std::fill_n(buffer.data(), n, std::byte{'x'});
    left_ -= static_cast<std::int64_t>(n);
    given_ += static_cast<std::int64_t>(n);
    return n;
  }

 private:
  std::int64_t left_;
  std::int64_t failAfter_;
  std::int64_t given_ = 0;
};

// A stage holds the request until the test opens the gate.
class Gate {
 public:
  // Called on the server's side. It reports its arrival before it blocks, and the wait releases
  // the mutex so that WaitEntered and Open can get in.
  void WaitOpen() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    // Both sides wait on the same condition variable with different conditions, so all waiters are
    // woken and each checks its own flag.
    changed_.notify_all();
    // The flag is never cleared, so a gate that was opened before the request arrives lets it
    // straight through.
    changed_.wait(lock, [this] { return open_; });
  }
  void WaitEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// 67,108,864 bytes, meant to be far more than the socket buffers take in, so that a client that
// stops reading leaves the response unfinished.
constexpr std::int64_t kBigBody = 64LL << 20;
// Whole segments of the 64 KiB response buffer go out before the body fails.
constexpr std::size_t kFailAfter = 4 * 65536;

struct Pipeline {
  Gate gate;
  // Set by the abort callback and read by the test's thread, hence atomic.
  std::atomic<bool> abortedRaised{false};

  void operator()(Http::HttpContext& context) {
    auto& response = context.Response;
    const std::string_view path = context.Request.Path;
    if (path == "/echo") {
      response.Headers.Set("Content-Type", "text/plain");
      std::string text =
          std::string(context.Request.Method) + " " + context.Request.Path + std::string(context.Request.QueryString);
      response.Headers.Set("Content-Length", std::to_string(text.size()));
      response.Write(std::move(text));
    } else if (path == "/chunked") {
      response.Write("hello");  // no length: chunked on HTTP/1.1, ended by closing on HTTP/1.0
    } else if (path == "/throw") {
      response.Headers.Set("X-Stage", "1");
      response.Write("lost");
      throw std::runtime_error("the stage failed");
    } else if (path == "/short") {
      response.Headers.Set("Content-Length", "10");
      response.Write("abc");
    } else if (path == "/short-empty") {
      response.Headers.Set("Content-Length", "10");
      response.Write("");
    } else if (path == "/bad-header") {
      response.Headers.Set("X-Split", "a\r\nSet-Cookie: x=1");
      response.Write("lost");
    } else if (path == "/fail-first") {
      response.Headers.Set("Content-Length", "100");
      response.SetBody(std::make_unique<GeneratedBody>(100, 0));
    } else if (path == "/fail-later") {
      response.Headers.Set("Content-Length", "1000000");
      response.SetBody(std::make_unique<GeneratedBody>(1'000'000, static_cast<std::int64_t>(kFailAfter)));
    } else if (path == "/big") {
      context.RequestAborted().Register([this] { abortedRaised = true; });
      response.Headers.Set("Content-Length", std::to_string(kBigBody));
      response.SetBody(std::make_unique<GeneratedBody>(kBigBody));
    } else if (path == "/abort") {
      context.Abort();
    } else if (path == "/gate") {
      gate.WaitOpen();
      response.StatusCode = 204;
    } else {
      response.StatusCode = 404;  // the end of the pipeline
    }
  }
};

class ServerTest : public ::testing::Test {
 protected:
  static KestrelServerOptions Options() {
    KestrelServerOptions options;
    options.IoQueueCount = 2;
    // Short beside the limits of 100 and 200 ms that some tests set, so that those tests end
    // quickly.
    options.HeartbeatInterval = 20ms;
    return options;
  }

  void Start(KestrelServerOptions options = Options()) {
    server_ = std::make_unique<KestrelServer>(std::move(options));
    server_->Addresses() = {"http://127.0.0.1:0"};
    server_->Start([this](Http::HttpContext& context) { pipeline_(context); });
    // The entry asks for port 0, so the real number can be read only after Start has returned.
    port_ = server_->ListeningPorts().at(0);
  }

  // One request on a fresh connection.
  RawResponse Get(const std::string& request) {
    TestClient client(port_);
    client.Send(request);
    return client.ReadResponse();
  }

  Pipeline pipeline_;
  // Declared after pipeline_ and so destroyed before it: the handler given to the server refers to
  // pipeline_ through this fixture.
  std::unique_ptr<KestrelServer> server_;
  std::uint16_t port_ = 0;
};

TEST_F(ServerTest, EndOfPipelineAnswersAnEmpty404) {
  Start();
  TestClient client(port_);
  client.Send("GET /missing.txt HTTP/1.1\r\nHost: localhost\r\n\r\n");
  const RawResponse response = client.ReadResponse();
  ASSERT_TRUE(response.Complete);
  EXPECT_EQ(response.Head.substr(0, response.Head.find("\r\n")), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(response.Header("Content-Length"), "0");
  EXPECT_EQ(response.Header("Server"), "Kestrel");
  // The value changes with the clock, so only its length is compared, 29 characters in this date
  // format.
  EXPECT_EQ(response.Header("Date").size(), std::string_view("Sat, 22 Dec 2018 10:15:00 GMT").size());
  // An HTTP/1.1 connection persists by default, so nothing has to be announced.
  EXPECT_FALSE(response.HasHeader("Connection"));
  EXPECT_TRUE(response.Body.empty());
}

TEST_F(ServerTest, KeepAliveServesPipelinedRequestsInOrder) {
  Start();
  TestClient client(port_);
  // Three requests in one write, the second with a body (kept in step), the third chunked.
  client.Send(
      "GET /echo?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
      "PUT /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
      "GET /a/../echo HTTP/1.1\r\nHost: x\r\n\r\n");
  // The order matters as much as the texts. If the five bytes "hello" or the chunked body were
  // left in the stream, they would be taken for the next request line. The dot segment of the last
  // target is resolved before the stage sees the path.
  const char* expected[] = {"GET /echo?a=1", "POST /echo", "PUT /echo", "GET /echo"};
  for (const char* body : expected) {
    SCOPED_TRACE(body);
    const RawResponse response = client.ReadResponse();
    ASSERT_TRUE(response.Complete);
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, body);
  }
  // A later request on the same connection, and a HEAD in lower case: framed without a body.
  client.Send("head /echo HTTP/1.1\r\nHost: x\r\n\r\nGET /chunked HTTP/1.1\r\nHost: x\r\n\r\n");
  // The argument tells the reader that no body follows, although the head announces the 10 bytes
  // of "HEAD /echo". If the server sent them anyway, the chunked response read next would not
  // parse.
  const RawResponse head = client.ReadResponse(true);
  EXPECT_EQ(head.Header("Content-Length"), "10");
  const RawResponse chunked = client.ReadResponse();
  EXPECT_EQ(chunked.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(chunked.Body, "hello");
  EXPECT_TRUE(chunked.Complete);
}

// An idle connection's wait reads the first bytes of the next request into a small room of
// its own: requests shorter and longer than it, split on either side of its size, with a body
// in the same bytes, or two at once, are all read whole and in step.
TEST_F(ServerTest, RequestsAreReadWholeHoweverTheirFirstBytesArrive) {
  Start();
  const std::string shortRequest = "GET /echo?s HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string longRequest = "GET /echo?l HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(300, 'p') + "\r\n\r\n";
  const std::string withBody = "POST /echo?b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc";
  // Padded so that the request is exactly `size` bytes long.
  const auto sized = [](std::size_t size) {
    const std::string start = "GET /echo?n HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
  };
  struct Row {
    std::string Request;
    std::size_t FirstPiece;  // sent first, alone; the rest after a pause (0: all at once)
    std::vector<std::string> Bodies;
  };
  const Row rows[] = {
      {shortRequest, 0, {"GET /echo?s"}},
      {longRequest, 0, {"GET /echo?l"}},
      {withBody, 0, {"POST /echo?b"}},
      {sized(127), 0, {"GET /echo?n"}},
      {sized(128), 0, {"GET /echo?n"}},
      {sized(129), 0, {"GET /echo?n"}},
      {sized(128) + shortRequest, 0, {"GET /echo?n", "GET /echo?s"}},
      {shortRequest + withBody + longRequest, 0, {"GET /echo?s", "POST /echo?b", "GET /echo?l"}},
      {shortRequest, 1, {"GET /echo?s"}},
      {longRequest, 127, {"GET /echo?l"}},
      {longRequest, 128, {"GET /echo?l"}},
      {longRequest, 129, {"GET /echo?l"}},
      {withBody, withBody.size() - 2, {"POST /echo?b"}},
  };
  TestClient client(port_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Request.substr(0, 12) + " of " + std::to_string(row.Request.size()) + " bytes, first " +
                 std::to_string(row.FirstPiece));
    if (row.FirstPiece == 0) {
      ASSERT_TRUE(client.Send(row.Request));
    } else {
      ASSERT_TRUE(client.Send(row.Request.substr(0, row.FirstPiece)));
      std::this_thread::sleep_for(20ms);
      ASSERT_TRUE(client.Send(row.Request.substr(row.FirstPiece)));
    }
    for (const std::string& body : row.Bodies) {
      const RawResponse response = client.ReadResponse();
      ASSERT_TRUE(response.Complete);
      EXPECT_EQ(response.Body, body);
    }
  }
  // A client that goes away while its connection is idle: the server closes its side too.
  TestClient leaving(port_);
  ASSERT_TRUE(leaving.Send(shortRequest));
  ASSERT_TRUE(leaving.ReadResponse().Complete);
  Orvane::Testing::ShutdownTestSocketSend(leaving.Fd());
  EXPECT_TRUE(leaving.ServerClosed());
}

// Heads larger than a pooled read buffer and bodies spread over many reads keep the
// connection in step for the requests behind them.
TEST_F(ServerTest, LargeHeadsAndBodiesSpanManyReads) {
  Start();
  std::string chunkedBody;
  for (int i = 0; i < 300; ++i) {
    // 3e8 is hexadecimal for 1000, so the 300 chunks carry 300,000 bytes, as much as the body sent
    // with a Content-Length.
    chunkedBody += "3e8\r\n" + std::string(1000, 'c') + "\r\n";
  }
  chunkedBody += "0\r\n\r\n";
  TestClient client(port_);
  client.Send("GET /echo HTTP/1.1\r\nHost: x\r\nX-Large: " + std::string(20000, 'h') + "\r\n\r\n" +
              "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 300000\r\n\r\n" + std::string(300000, 'b') +
              "POST /echo HTTP/1.1\r\nHost: x\r\nX-Large: " + std::string(7000, 'h') +
              "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody + "GET /echo?last HTTP/1.1\r\nHost: x\r\n\r\n");
  // The last answer is right only if the server has passed both large bodies to the exact byte.
  const char* expected[] = {"GET /echo", "POST /echo", "POST /echo", "GET /echo?last"};
  for (const char* body : expected) {
    SCOPED_TRACE(body);
    const RawResponse response = client.ReadResponse();
    ASSERT_TRUE(response.Complete);
    EXPECT_EQ(response.Body, body);
  }
}

TEST_F(ServerTest, Http10ClosesUnlessKeepAliveIsAsked) {
  Start();
  {
    TestClient client(port_);
    client.Send("GET /echo HTTP/1.0\r\n\r\n");
    const RawResponse response = client.ReadResponse();
    EXPECT_EQ(response.Head.substr(0, 8), "HTTP/1.1");
    EXPECT_EQ(response.Header("Connection"), "close");
    EXPECT_TRUE(client.ServerClosed());
  }
  {
    TestClient client(port_);
    client.Send("GET /echo HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    // HTTP/1.0 closes by default, so here the server has to state that the connection stays open.
    // The second request on the same client then relies on it.
    EXPECT_EQ(client.ReadResponse().Header("Connection"), "keep-alive");
    client.Send("GET /chunked HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    // A body of unknown length on HTTP/1.0 ends with the connection.
    const RawResponse response = client.ReadResponse();
    EXPECT_EQ(response.Body, "hello");
    EXPECT_FALSE(response.HasHeader("Transfer-Encoding"));
  }
}

TEST_F(ServerTest, BadRequestsAreAnsweredAndClosed) {
  KestrelServerOptions options = Options();
  options.Limits.MaxRequestBodySize = 100;
  Start(options);
  std::string manyHeaders = "GET / HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 100; ++i) {
    manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
  }
  const struct {
    const char* name;
    std::string request;
    int status;
  } rows[] = {
      {"malformed request line", "GET/ HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"asterisk with GET", "GET * HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"POST without length", "POST / HTTP/1.1\r\nHost: x\r\n\r\n", 411},
      {"body above the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 101\r\n\r\n", 413},
      {"chunked body above the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n" + std::string(101, 'a') +
           "\r\n0\r\n\r\n",
       413},
      {"request line too long", "GET /" + std::string(8192 - 15, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"101 header fields", manyHeaders + "\r\n", 431},
      {"unknown version", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},
      {"request line as a trailer",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nGET /smuggled HTTP/1.1\r\n\r\n", 400},
      {"coding before chunked", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestClient client(port_);
    client.Send(row.request);
    const RawResponse response = client.ReadResponse();
    ASSERT_TRUE(response.Complete);
    EXPECT_EQ(response.Status, row.status);
    EXPECT_EQ(response.Header("Content-Length"), "0");
    EXPECT_EQ(response.Header("Connection"), "close");
    EXPECT_EQ(response.HasHeader("Allow"), row.status == 405);
    EXPECT_TRUE(client.ServerClosed());
  }
  // The longest request line that is allowed still passes.
  const RawResponse edge = Get("GET /" + std::string(8192 - 16, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(edge.Status, 404);
}

TEST_F(ServerTest, ExpectContinueGetsTheInterimAnswerFirst) {
  Start();
  TestClient client(port_);
  client.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
  // Read before any of the body is sent. A server that waited for the four bytes first would leave
  // both sides waiting.
  const RawResponse interim = client.ReadResponse();
  EXPECT_EQ(interim.Status, 100);
  client.Send("data");
  const RawResponse response = client.ReadResponse();
  EXPECT_EQ(response.Status, 200);
  EXPECT_EQ(response.Body, "POST /echo");
}

TEST_F(ServerTest, SlowClientsMeetTheirTimeouts) {
  KestrelServerOptions options = Options();
  options.Limits.RequestHeadersTimeout = 200ms;
  options.Limits.KeepAliveTimeout = 200ms;
  // A rate in bytes per second and a grace period. The client below sends 3 of its 100,000 bytes
  // and falls silent, so it is under the rate once the 200 ms have passed.
  options.Limits.MinRequestBodyDataRate = {10'000.0, 200ms};
  Start(options);
  {
    SCOPED_TRACE("headers not complete in time");
    TestClient client(port_);
    // The blank line that ends the head is missing, so the server goes on waiting for more
    // headers.
    client.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    const RawResponse response = client.ReadResponse();
    EXPECT_EQ(response.Status, 408);
    EXPECT_EQ(response.Header("Connection"), "close");
    EXPECT_TRUE(client.ServerClosed());
  }
  {
    SCOPED_TRACE("body slower than the minimum rate");
    TestClient client(port_);
    client.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc");
    EXPECT_EQ(client.ReadResponse().Status, 408);
    EXPECT_TRUE(client.ServerClosed());
  }
  {
    SCOPED_TRACE("idle keep-alive connection");
    TestClient client(port_);
    client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.ReadResponse().Status, 404);
    EXPECT_TRUE(client.ServerClosed());
  }
}

TEST_F(ServerTest, FailingStagesAndBodies) {
  Start();
  {
    SCOPED_TRACE("a stage that throws before the response started");
    TestClient client(port_);
    client.Send("GET /throw HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawResponse response = client.ReadResponse();
    EXPECT_EQ(response.Status, 500);
    EXPECT_EQ(response.Header("Content-Length"), "0");
    EXPECT_FALSE(response.HasHeader("X-Stage"));
    EXPECT_TRUE(response.Body.empty());
    client.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.ReadResponse().Status, 200);  // the connection is still in step
  }
  const struct {
    const char* path;
    int status;
    bool closed;       // the connection is closed after what was sent
    std::size_t body;  // bytes of body that arrive
  } rows[] = {
      {"/short-empty", 500, false, 0},  // nothing sent yet: the answer becomes a 500
      {"/fail-first", 500, false, 0},  {"/bad-header", 500, false, 0},
      {"/short", 200, true, 3},        {"/fail-later", 200, true, kFailAfter},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    TestClient client(port_);
    client.Send("GET " + std::string(row.path) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawResponse response = client.ReadResponse();
    EXPECT_EQ(response.Status, row.status);
    EXPECT_EQ(response.Complete, !row.closed);
    EXPECT_EQ(response.Body.size(), row.body);
    if (!row.closed) {
      EXPECT_EQ(response.Header("Content-Length"), "0");
    }
  }
  {
    SCOPED_TRACE("a stage that aborts the connection");
    TestClient client(port_);
    client.Send("GET /abort HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(client.ServerClosed());
  }
}

TEST_F(ServerTest, AClientThatDoesNotReadHoldsNoOneElseUp) {
  KestrelServerOptions options = Options();
  options.IoQueueCount = 1;  // every connection on the same event loop
  Start(options);
  TestClient stalled(port_, false, 4096);
  stalled.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  // If the stalled response blocked the only event loop, the first of these requests would already
  // hang.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Get("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
  }
  // When the stalled client goes away, the request's aborted signal is raised.
  stalled.Close();
  // The signal is raised on another thread some time after the close, so this polls for up to 500
  // times 10 ms, about 5 seconds, and stops as soon as the flag is set.
  for (int i = 0; i < 500 && !pipeline_.abortedRaised; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(pipeline_.abortedRaised);
}

TEST_F(ServerTest, AClientSlowerThanTheResponseRateIsDropped) {
  KestrelServerOptions options = Options();
  // A billion bytes per second after 100 ms of grace, which a client that reads nothing for 300 ms
  // cannot meet.
  options.Limits.MinResponseDataRate = {1e9, 100ms};
  Start(options);
  TestClient client(port_, false, 4096);
  client.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(300ms);  // not reading, so the server's writes stall
  // Collects what had been sent before the connection was dropped. Receiving less than the full
  // body shows that the response was cut off.
  const std::string received = client.ReadToEnd();
  EXPECT_LT(received.size(), static_cast<std::size_t>(kBigBody));
  EXPECT_TRUE(pipeline_.abortedRaised);
}

// The rate counts what the client took, not what merely waits in our own socket's send
// buffer: the system lets that grow to megabytes for a client that reads nothing, which would
// keep such a client on for minutes at this rate (hours at the default one).
TEST_F(ServerTest, AClientThatTakesNothingIsDroppedThoughOurSocketTookMegabytes) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows tells no count of acknowledged bytes; what its socket accepted stands for it";
#else
  KestrelServerOptions options = Options();
  options.Limits.MinResponseDataRate = {16384, 100ms};
  Start(options);
  TestClient client(port_, false, 4096);
  client.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  for (int i = 0; i < 1500 && !pipeline_.abortedRaised; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(pipeline_.abortedRaised);
  // Dropped with a reset: what waited in the server's socket is gone with it, and the client
  // reads no more than its own small buffer held.
  EXPECT_LT(client.ReadToEnd().size(), std::size_t{1} << 20);
#endif
}

TEST_F(ServerTest, StopClosesIdleConnectionsAtOnce) {
  Start();
  TestClient idle(port_);
  idle.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(idle.ReadResponse().Status, 404);
  // Differs from the idle client in that no request was ever served on it. The stop has to close
  // both kinds.
  TestClient silent(port_);  // connected, never sent a byte
  const auto started = std::chrono::steady_clock::now();
  server_->Stop(60s);
  // Had the stop waited for the idle connections, it would have run into its time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_TRUE(idle.ServerClosed());
  EXPECT_TRUE(silent.ServerClosed());
  EXPECT_FALSE(Testing::Accepts(false, port_));
}

TEST_F(ServerTest, StopLetsARequestBeingServedFinish) {
  Start();
  TestClient client(port_);
  client.Send("GET /gate HTTP/1.1\r\nHost: x\r\n\r\n");
  // Makes sure that the request is inside the stage. Otherwise the stop might find a connection
  // without a request and close it like an idle one.
  pipeline_.gate.WaitEntered();
  // Stop blocks until the request has finished, and the gate is opened by this thread, so the call
  // needs a thread of its own.
  std::thread stopper([this] { server_->Stop(60s); });
  // Nothing signals that the stop has begun, so this pause gives it time. The "Connection: close"
  // expected below depends on the stop being under way when the response is written.
  std::this_thread::sleep_for(50ms);
  pipeline_.gate.Open();
  const RawResponse response = client.ReadResponse();
  stopper.join();
  EXPECT_EQ(response.Status, 204);
  EXPECT_EQ(response.Header("Connection"), "close");  // it takes no further request
  EXPECT_TRUE(client.ServerClosed());
}

TEST_F(ServerTest, StopAbortsWhatOutlivesTheTimeout) {
  Start();
  TestClient client(port_, false, 4096);
  client.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
  // Reads the head only and leaves the body unread, so the response is still in progress when the
  // stop begins.
  const RawResponse head = client.ReadResponse(true);  // the response has started
  ASSERT_EQ(head.Status, 200);
  const auto started = std::chrono::steady_clock::now();
  server_->Stop(100ms);
  // The abort ended it within the grace period (1 s), long before the body could complete.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_LT(client.ReadToEnd().size(), static_cast<std::size_t>(kBigBody));
  EXPECT_TRUE(pipeline_.abortedRaised);
}

// Out of file descriptors, the accept loop pauses instead of failing or spinning, and serves
// again once descriptors are free.
TEST_F(ServerTest, RunningOutOfDescriptorsPausesAccepting) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no descriptor limit that a test could lower";
#elif defined(__SANITIZE_ADDRESS__)
  // The skip returns from the test, so the code further down is compiled here but not run.
  GTEST_SKIP() << "the undefined-behaviour checks open a pipe to probe memory, which fails without descriptors";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the undefined-behaviour checks open a pipe to probe memory, which fails without descriptors";
#endif
#endif
#if !defined(_WIN32)
  Start();
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  TestClient waiting(port_);  // created first: its descriptor exists, its accept will fail
  std::vector<int> filler;
  rlimit lowered = original;
  // F_DUPFD from 0 returns the lowest free number, and the limit is one above the highest number
  // allowed. If 12 is free, the limit becomes 13 and only free numbers up to 12 can still be
  // handed out.
  lowered.rlim_cur = static_cast<rlim_t>(fcntl(waiting.Fd(), F_DUPFD, 0)) + 1;
  // Gives back the duplicate, which served only to find that number.
  close(static_cast<int>(lowered.rlim_cur - 1));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // Takes every descriptor that is left. The loop ends with the first open that fails, and that
  // result is not stored.
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
    filler.push_back(fd);
  }
  waiting.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(200ms);  // a few accept attempts fail meanwhile
  for (const int fd : filler) {
    close(fd);
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
  // This request was sent while descriptors were short, so its answer shows that the connection
  // survived the pause.
  EXPECT_EQ(waiting.ReadResponse().Status, 200);
  EXPECT_EQ(Get("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
#endif
}

TEST_F(ServerTest, ManyClientsWithMalformedInputLeaveTheServerUp) {
  Start();
  const std::string requests[] = {
      "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n",
      "\x01\x02garbage\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\n",  // then the client leaves
      std::string(20000, 'A'),
  };
  std::atomic<int> served{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 16; ++t) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    clients.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        // Adding the thread's index staggers the inputs, so at any moment valid and malformed
        // requests tend to meet on the server.
        const std::string& request = requests[static_cast<std::size_t>(t + i) % std::size(requests)];
        TestClient client(port_);
        client.Send(request);
        // Compares addresses to recognise the one valid request. Only that one waits for an
        // answer; the other clients leave right after sending.
        if (&request == &requests[0] && client.ReadResponse().Status == 200) {
          ++served;
        }
      }
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  // Each thread goes through the six inputs five times in its 30 rounds, so 16 threads send the
  // valid one 80 times, which is 480 / 6. Every one of them must have been answered.
  EXPECT_EQ(served.load(), 16 * 30 / static_cast<int>(std::size(requests)));
  EXPECT_EQ(Get("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
}

}  // namespace
}  // namespace Orvane::Server
