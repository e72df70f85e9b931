// A whole connection driven in process over the in-memory transport: the client's bytes go in
// in any pieces, the event loop is run by the test, and the bytes written come back out.
#include "server/connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "server/connection_tracker.h"
#include "server/heartbeat.h"
#include "server/io_queue.h"
#include "server/memory_transport.h"

namespace Orvane::Server {
namespace {

using namespace std::chrono_literals;

// Reads that a body source has left for later; the test ends them on a thread of its own.
class LaterReads {
 public:
  struct Read {
    std::span<std::byte> Buffer;
    Http::IBodyReadCompletion* Completion = nullptr;
    std::string Bytes;
  };
  void Add(Read read) {
    std::lock_guard lock(mutex_);
    reads_.push_back(std::move(read));
  }
  bool Pending() {
    std::lock_guard lock(mutex_);
    return !reads_.empty();
  }
  // Ends the oldest read on another thread, as a disk read would.
  void FinishOne() {
    Read read;
    {
      std::lock_guard lock(mutex_);
      read = std::move(reads_.front());
      reads_.pop_front();
    }
    std::thread([read] {
      std::memcpy(read.Buffer.data(), read.Bytes.data(), read.Bytes.size());
      read.Completion->OnBodyRead(read.Bytes.size(), nullptr);
    }).join();
  }

 private:
  std::mutex mutex_;
  std::deque<Read> reads_;
};

// `text` in reads of at most `readSize` bytes, each one finished at once or later.
class PiecewiseBody final : public Http::IBodySource {
 public:
  PiecewiseBody(std::string text, std::size_t readSize, LaterReads* later, std::atomic<int>* alive)
      : text_(std::move(text)), readSize_(readSize), later_(later), alive_(alive) {
    ++*alive_;
  }
  ~PiecewiseBody() override { --*alive_; }
  std::int64_t Length() const noexcept override { return static_cast<std::int64_t>(text_.size()); }
  std::size_t ReadSize() const noexcept override { return readSize_; }
  std::size_t Read(std::span<std::byte> buffer, Http::IBodyReadCompletion& completion) override {
    EXPECT_LE(buffer.size(), readSize_);
    const std::string piece = text_.substr(offset_, buffer.size());
    offset_ += piece.size();
    ++reads;
    if (later_ == nullptr) {
      std::memcpy(buffer.data(), piece.data(), piece.size());
      return piece.size();
    }
    later_->Add({buffer, &completion, piece});
    return kPending;
  }
  static inline std::atomic<int> reads{0};

 private:
  std::string text_;
  std::size_t offset_ = 0;
  std::size_t readSize_;
  LaterReads* later_;
  std::atomic<int>* alive_;
};

// A stream whose reads end only when the test ends them, as a socket's do once the system has
// done them: a read that has ended keeps its result when it is cancelled afterwards, and its
// completion comes back only when the test delivers it. Writes end at once, or with
// `WritesWait` only when they are cancelled. An operation is out from its start until its
// completion has been delivered; the stream counts how many were out at a time.
struct HandStream {
  struct Read {
    std::shared_ptr<ITransportHandler> Handler;
    std::span<char> Buffer;
  };

  // Ends the oldest read that is out with `bytes` (none: the client has closed); its
  // completion waits for Deliver.
  void EndRead(std::string_view bytes) {
    ASSERT_FALSE(Reads.empty());
    Read read = std::move(Reads.front());
    Reads.pop_front();
    ASSERT_LE(bytes.size(), read.Buffer.size());
    std::memcpy(read.Buffer.data(), bytes.data(), bytes.size());
    EndedRead(std::move(read.Handler), bytes.empty() ? std::error_code(asio::error::eof) : std::error_code(),
              bytes.size());
  }
  void EndedRead(std::shared_ptr<ITransportHandler> handler, std::error_code error, std::size_t count) {
    Ended.push_back([this, handler = std::move(handler), error, count] {
      --ReadsOut;
      handler->OnRead(error, count);
    });
  }
  void EndedWrite(std::shared_ptr<ITransportHandler> handler, std::error_code error) {
    Ended.push_back([this, handler = std::move(handler), error] {
      --WritesOut;
      handler->OnWritten(error, 0);
    });
  }
  // Runs the completions of the operations that have ended, in order.
  void Deliver() {
    while (!Ended.empty()) {
      const std::function<void()> completion = std::move(Ended.front());
      Ended.pop_front();
      completion();
    }
  }

  std::string Input;   // what the stream has for TryRead
  std::string Output;  // what the writes have taken
  bool WritesWait = false;
  bool Closed = false;
  int ReadsOut = 0;
  int MostReadsOut = 0;
  int WritesOut = 0;
  int MostWritesOut = 0;
  std::shared_ptr<ITransportHandler> Waiter;
  std::deque<Read> Reads;                                 // not yet ended
  std::deque<std::shared_ptr<ITransportHandler>> Writes;  // not yet ended
  std::deque<std::function<void()>> Ended;
};

class HandTransport final : public ITransport {
 public:
  explicit HandTransport(std::shared_ptr<HandStream> stream) : stream_(std::move(stream)) {}

  bool Open(ITransportHandler& /*handler*/, std::error_code& error) override {
    error.clear();
    return true;
  }
  void WaitReadable(ITransportHandler& handler) override { stream_->Waiter = handler.Hold(); }
  std::size_t TryRead(std::span<char> buffer, std::error_code& error) override {
    error = stream_->Input.empty() ? std::error_code(asio::error::would_block) : std::error_code();
    const std::size_t count = std::min(buffer.size(), stream_->Input.size());
    std::memcpy(buffer.data(), stream_->Input.data(), count);
    stream_->Input.erase(0, count);
    return count;
  }
  void Read(std::span<char> buffer, ITransportHandler& handler) override {
    stream_->Reads.push_back({handler.Hold(), buffer});
    stream_->MostReadsOut = std::max(stream_->MostReadsOut, ++stream_->ReadsOut);
  }
  bool Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler, std::error_code& error) override {
    error.clear();
    stream_->MostWritesOut = std::max(stream_->MostWritesOut, stream_->WritesOut + 1);
    if (stream_->WritesWait) {
      ++stream_->WritesOut;
      stream_->Writes.push_back(handler.Hold());
      return false;
    }
    for (const auto& buffer : buffers) {
      stream_->Output.append(static_cast<const char*>(buffer.data()), buffer.size());
    }
    return true;
  }
  void ShutdownSend() noexcept override {}
  void Cancel() noexcept override {
    for (HandStream::Read& read : stream_->Reads) {
      stream_->EndedRead(std::move(read.Handler), asio::error::operation_aborted, 0);
    }
    for (auto& handler : stream_->Writes) {
      stream_->EndedWrite(std::move(handler), asio::error::operation_aborted);
    }
    stream_->Reads.clear();
    stream_->Writes.clear();
  }
  void Close() noexcept override {
    Cancel();
    stream_->Closed = true;
  }
  bool AcknowledgedBytes(std::uint64_t& /*bytes*/) noexcept override { return false; }
  void Reset() noexcept override { Close(); }

 private:
  std::shared_ptr<HandStream> stream_;
};

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    application_ = [this](Http::HttpContext& context) { Serve(context); };
    services_ = ConnectionServices{&options_, &application_, &clock_, &tracker_, &stopping_};
  }

  void Serve(Http::HttpContext& context) {
    auto& response = context.Response;
    const std::string_view path = context.Request.Path;
    if (path == "/echo") {
      std::string text =
          std::string(context.Request.Method) + " " + context.Request.Path + std::string(context.Request.QueryString);
      response.ContentLength = static_cast<std::int64_t>(text.size());
      response.Write(std::move(text));
    } else if (path == "/chunked") {
      response.Write("hello");
    } else if (path == "/long") {
      // 40 reads of 10 bytes, each at once.
      response.ContentLength = 400;
      response.SetBody(std::make_unique<PiecewiseBody>(std::string(400, 'L'), 10, nullptr, &bodies_));
    } else if (path == "/later" || path == "/now") {
      context.RequestAborted().Register([this] { aborted_ = true; });
      const std::string text = "abcdefghijklmnopqrstuvwxyz";
      if (context.Request.QueryString == "?length") {
        response.ContentLength = static_cast<std::int64_t>(text.size());
      }
      response.SetBody(std::make_unique<PiecewiseBody>(text, 10, path == "/later" ? &later_ : nullptr, &bodies_));
    } else {
      response.StatusCode = 404;
    }
  }

  std::shared_ptr<MemoryPeer> Open() {
    auto peer = std::make_shared<MemoryPeer>();
    std::make_shared<Connection>(std::make_unique<MemoryTransport>(queue_->Context(), peer), EndpointDescription{},
                                 services_, *queue_)
        ->Start();
    Run();
    return peer;
  }

  // A connection over a hand-driven stream, handed `input` as its first request bytes.
  std::shared_ptr<HandStream> OpenByHand(std::string input, bool writesWait) {
    auto stream = std::make_shared<HandStream>();
    stream->WritesWait = writesWait;
    std::make_shared<Connection>(std::make_unique<HandTransport>(stream), EndpointDescription{}, services_, *queue_)
        ->Start();
    stream->Input = std::move(input);
    const std::shared_ptr<ITransportHandler> waiter = std::move(stream->Waiter);
    waiter->OnReadable({});
    Run();
    return stream;
  }

  void Run() {
    queue_->Context().restart();
    queue_->Context().poll();
  }

  // Runs until no read is left for later, ending each on another thread.
  void RunWithLaterReads() {
    Run();
    while (later_.Pending()) {
      later_.FinishOne();
      Run();
    }
  }

  bool NoConnections() { return tracker_.WaitForNone(std::chrono::steady_clock::now()); }

  KestrelServerOptions options_;
  Http::RequestDelegate application_;
  Heartbeat clock_{1s, {}};  // never started: responses carry no "Date"
  ConnectionTracker tracker_;
  std::atomic<bool> stopping_{false};
  ConnectionServices services_;
  LaterReads later_;
  std::atomic<int> bodies_{0};
  std::atomic<bool> aborted_{false};
  std::unique_ptr<IoQueue> queue_ = std::make_unique<IoQueue>(4096, 65536);
};

// Pipelined requests with bodies of both kinds, a HEAD, and a malformed request that ends the
// connection: the same bytes come out however the input is cut and however the writes go.
TEST_F(ConnectionTest, TheAnswerDoesNotDependOnHowTheBytesArrive) {
  const std::string input =
      "GET /echo?a=1 HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
      "PUT /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
      "HEAD /echo HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /chunked HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /missing HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
      "GET/ HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string expected =
      "HTTP/1.1 200 OK\r\nContent-Length: 13\r\nServer: Kestrel\r\n\r\nGET /echo?a=1"
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nServer: Kestrel\r\n\r\nPOST /echo"
      "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nServer: Kestrel\r\n\r\nPUT /echo"
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nServer: Kestrel\r\n\r\n"
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nServer: Kestrel\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
      "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\nServer: Kestrel\r\n\r\n"
      "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\nServer: Kestrel\r\n\r\n";
  for (const std::size_t window : {static_cast<std::size_t>(-1), std::size_t{1}}) {
    SCOPED_TRACE(window == 1 ? "every write waits" : "every write at once");
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      const auto peer = Open();
      peer->LimitWritesTo(window);
      peer->Send(input.substr(0, cut));
      Run();
      peer->Send(input.substr(cut));
      Run();
      ASSERT_EQ(peer->TakeOutput(), expected);
      EXPECT_TRUE(peer->OutputShut());
      peer->EndInput();
      Run();
      EXPECT_TRUE(peer->Closed());
      EXPECT_TRUE(NoConnections());
    }
    const auto peer = Open();
    peer->LimitWritesTo(window);
    for (const char c : input) {
      peer->Send(std::string_view(&c, 1));
      Run();
    }
    EXPECT_EQ(peer->TakeOutput(), expected) << "byte by byte";
    peer->EndInput();
    Run();
  }
}

// Each waiting state meets its time-out; an answered one lingers, reading and dropping input,
// until the client has gone.
TEST_F(ConnectionTest, TimeOutsAnswerAndThenLinger) {
  const struct {
    const char* Name;
    std::string Input;
    std::chrono::seconds Later;
    std::string Output;
  } rows[] = {
      {"head not complete", "GET / HTTP/1.1\r\nHost: x\r\n", 31s,
       "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\nServer: Kestrel\r\n\r\n"},
      {"body below the minimum rate", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc", 10s,
       "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\nServer: Kestrel\r\n\r\n"},
      {"idle keep-alive connection", "", 121s, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto peer = Open();
    peer->Send(row.Input);
    Run();
    queue_->CheckTimeouts(std::chrono::steady_clock::now() + row.Later);
    Run();
    EXPECT_EQ(peer->TakeOutput(), row.Output);
    if (!row.Output.empty()) {
      EXPECT_TRUE(peer->OutputShut());
      EXPECT_FALSE(peer->Closed());
      peer->Send("more that nobody reads");
      Run();
      EXPECT_FALSE(peer->Closed());
      peer->EndInput();
      Run();
    }
    EXPECT_TRUE(peer->Closed());
    EXPECT_TRUE(NoConnections());
  }
}

// A time-out that comes while an operation is out, or while the end of one is on its way back,
// starts no second one beside it, and the connection still ends.
TEST_F(ConnectionTest, ATimeOutStartsNoSecondOperation) {
  const struct {
    const char* Name;
    std::string Input;
    bool WritesWait;
    std::string EndedRead;  // a read that has ended when the time-out comes
    std::string Output;
  } rows[] = {
      {"a read is out", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc", false, "",
       "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\nServer: Kestrel\r\n\r\n"},
      {"a read has ended but not come back", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc", false,
       "de", "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\nServer: Kestrel\r\n\r\n"},
      // The client reads nothing, so no answer could follow the interim one: dropped.
      {"the interim answer is still out",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\nExpect: 100-continue\r\n\r\n", true, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto stream = OpenByHand(row.Input, row.WritesWait);
    if (!row.EndedRead.empty()) {
      stream->EndRead(row.EndedRead);
    }
    queue_->CheckTimeouts(std::chrono::steady_clock::now() + 10s);
    Run();
    stream->Deliver();
    Run();
    EXPECT_EQ(stream->Output, row.Output);
    EXPECT_LE(stream->MostReadsOut, 1);
    EXPECT_LE(stream->MostWritesOut, 1);
    while (!stream->Reads.empty()) {
      stream->EndRead("");  // the client goes
    }
    stream->Deliver();
    Run();
    EXPECT_TRUE(stream->Closed);
    EXPECT_TRUE(NoConnections());
  }
}

TEST_F(ConnectionTest, TheHeadAndTheFirstSegmentGoOutInOneWrite) {
  const auto peer = Open();
  peer->Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  Run();
  EXPECT_EQ(peer->WriteCount(), 1U);
  EXPECT_NE(peer->TakeOutput().find("\r\n\r\nGET /echo"), std::string::npos);
}

// A body whose segments are all read and written at once goes out in runs: between them the
// queue serves its other connections, and the body still arrives whole and in order.
TEST_F(ConnectionTest, ALongBodyLetsTheQueuesOtherConnectionsIn) {
  const auto longPeer = Open();
  const auto shortPeer = Open();
  longPeer->Send("GET /long HTTP/1.1\r\nHost: x\r\n\r\n");
  shortPeer->Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string longOutput;
  std::string shortOutput;
  queue_->Context().restart();
  while (shortOutput.find("GET /echo") == std::string::npos && queue_->Context().poll_one() > 0) {
    longOutput += longPeer->TakeOutput();
    shortOutput += shortPeer->TakeOutput();
  }
  ASSERT_NE(shortOutput.find("GET /echo"), std::string::npos);
  EXPECT_LT(longOutput.size() - std::min(longOutput.size(), longOutput.find("\r\n\r\n") + 4), 400U)
      << "the short answer waited for the whole long body";
  Run();
  longOutput += longPeer->TakeOutput();
  const std::size_t body = longOutput.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(longOutput.substr(body + 4), std::string(400, 'L'));
}

// A source that finishes its reads later gives the same answer as one that reads at once, and
// is lent no more than it asks for.
TEST_F(ConnectionTest, ReadsFinishedLaterGiveTheSameAnswer) {
  for (const char* query : {"", "?length"}) {
    SCOPED_TRACE(query);
    const std::string request = std::string("GET /now") + query + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto now = Open();
    now->Send(request);
    Run();
    const std::string expected = now->TakeOutput();
    ASSERT_NE(expected.find("abcdefghij"), std::string::npos);

    const auto later = Open();
    later->Send(request + "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    RunWithLaterReads();
    EXPECT_EQ(later->TakeOutput(),
              expected + "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nServer: Kestrel\r\n\r\nGET /echo");
    EXPECT_EQ(bodies_, 0);
  }
}

// The client goes away while a read is out: the aborted signal is raised at once, no further
// read is asked for, and the source with its lent buffer lives until its read ends.
TEST_F(ConnectionTest, AnAbortWaitsForTheReadThatIsOut) {
  const auto peer = Open();
  peer->Send("GET /later HTTP/1.1\r\nHost: x\r\n\r\n");
  Run();
  ASSERT_TRUE(later_.Pending());
  PiecewiseBody::reads = 0;
  queue_->AbortAll();
  Run();
  EXPECT_TRUE(aborted_);
  EXPECT_TRUE(peer->Closed());
  EXPECT_EQ(bodies_, 1);  // still held for the read
  later_.FinishOne();
  Run();
  EXPECT_EQ(PiecewiseBody::reads, 0);
  EXPECT_EQ(bodies_, 0);
  EXPECT_TRUE(NoConnections());
  EXPECT_EQ(peer->TakeOutput(), "");  // nothing was sent before the first read ended
}

// The queue goes (the server has stopped) while a read is out: the connection goes with it,
// the source and its buffer stay until the read ends, and are freed then.
TEST_F(ConnectionTest, AReadOutlivesItsQueue) {
  for (const bool aborted : {false, true}) {
    SCOPED_TRACE(aborted ? "aborted first" : "still serving");
    queue_ = std::make_unique<IoQueue>(4096, 65536);
    const auto peer = Open();
    peer->Send("GET /later?length HTTP/1.1\r\nHost: x\r\n\r\n");
    Run();
    later_.FinishOne();
    Run();
    // The head and the first read are out; the second read is out now.
    EXPECT_NE(peer->TakeOutput().find("\r\n\r\nabcdefghij"), std::string::npos);
    ASSERT_TRUE(later_.Pending());
    if (aborted) {
      queue_->AbortAll();
      Run();
    }
    queue_.reset();
    EXPECT_TRUE(NoConnections());
    EXPECT_EQ(bodies_, 1);
    later_.FinishOne();
    EXPECT_EQ(bodies_, 0);
  }
}

}  // namespace
}  // namespace Orvane::Server
