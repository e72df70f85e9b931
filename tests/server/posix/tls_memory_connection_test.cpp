// A whole connection with TLS on top of the in-memory transport: a test client's records go in
// in any pieces, and what the connection answers is the same as over plain HTTP.
#include "server/tls_transport.h"

#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server/connection.h"
#include "server/connection_tracker.h"
#include "server/heartbeat.h"
#include "server/io_queue.h"
#include "server/memory_transport.h"
#include "server/posix/memory_tls_client.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/test_certificates.h"

namespace Orvane::Server {
namespace {

using namespace std::chrono_literals;

// A body of several records, no two of its 256-byte runs alike at the same offset.
const std::string& LargeBody() {
  // Built once, on first use, as "0,1,2,...": the digits keep changing, so a lost, repeated or
  // swapped piece shows up in a comparison. The last number may run past the end, so the text is
  // cut to exactly 40,000 bytes.
  static const std::string body = [] {
    std::string text;
    for (int i = 0; text.size() < 40'000; ++i) {
      text += std::to_string(i) + ",";
    }
    return text.substr(0, 40'000);
  }();
  return body;
}

// The application-data records in a stream of TLS records (RFC 5246, 6.2.1: a type byte, two
// version bytes, a two-byte length, then that many bytes).
std::size_t ApplicationRecords(std::string_view stream) {
  std::size_t records = 0;
  while (stream.size() >= 5) {
    // The casts keep a byte of 0x80 or more from turning negative where char is signed. Length
    // bytes 0x01 0x90 give 256 + 144 = 400.
    const std::size_t length = (static_cast<unsigned char>(stream[3]) << 8) | static_cast<unsigned char>(stream[4]);
    records += stream[0] == 23 ? 1 : 0;
    // Steps over the header and the payload together. A record cut short at the end is still
    // counted; the clamp keeps remove_prefix within the view, and the loop then ends.
    stream.remove_prefix(std::min(stream.size(), 5 + length));
  }
  return records;
}

// Client and server take turns through a MemoryPeer: the client puts its records in, Run lets the
// handlers on the queue work, and the client takes out what they wrote. A test sees the connection
// itself only through the peer and the tracker.
class TlsMemoryConnectionTest : public ::testing::Test {
 protected:
  // The variable is a local of SetUp, so the certificate is both made and looked up here, while it
  // is in force. If none is found, the assertion fails and GoogleTest does not run the test body.
  void SetUp() override {
    Orvane::Testing::ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home_.Path("data"));
    Orvane::Testing::MakeCertificate(home_.MakeFolder("scratch"), home_.Path("data/orvane/certificates/dev.pem"));
    const ServerCertificatePtr certificate = FindDevelopmentCertificate(std::chrono::system_clock::now());
    ASSERT_NE(certificate, nullptr);
    tls_ = std::make_shared<const TlsServerContext>(TlsServerSettings{certificate});
    application_ = [](Http::HttpContext& context) {
      if (context.Request.Path == "/large") {
        context.Response.ContentLength = static_cast<std::int64_t>(LargeBody().size());
        context.Response.Write(LargeBody());
      } else if (context.Request.Path == "/echo") {
        std::string text = std::string(context.Request.Method) + " " + context.Request.Path;
        // The size is taken before the text is moved away. "GET /echo" gives 9 and "POST /echo"
        // gives 10, the lengths that the expected answers carry.
        context.Response.ContentLength = static_cast<std::int64_t>(text.size());
        context.Response.Write(std::move(text));
      } else {
        context.Response.StatusCode = 404;
      }
    };
    // These are addresses of fixture members, so the members must stay in place for as long as a
    // connection uses them.
    services_ = ConnectionServices{&options_, &application_, &clock_, &tracker_, &stopping_};
  }

  // Starts a server connection and runs the queue once, so that the server has had its turn before
  // the client's first byte. The caller gets only the peer: it keeps no pointer to the connection.
  std::shared_ptr<MemoryPeer> Open() {
    auto peer = std::make_shared<MemoryPeer>();
    EndpointDescription endpoint;
    endpoint.Tls = tls_;
    auto transport = std::make_unique<TlsTransport>(queue_->Context(),
                                                    std::make_unique<MemoryTransport>(queue_->Context(), peer), tls_);
    std::make_shared<Connection>(std::move(transport), endpoint, services_, *queue_)->Start();
    Run();
    return peer;
  }
  // The client moves its bytes through three callbacks: send, take output, and run the server. The
  // first two share ownership of the peer; the third uses the fixture, so the client must not
  // outlive it.
  Testing::MemoryTlsClient ClientOf(const std::shared_ptr<MemoryPeer>& peer) {
    return Testing::MemoryTlsClient({[peer](std::string_view bytes) { peer->Send(bytes); },
                                     [peer] { return peer->TakeOutput(); }, [this] { Run(); }});
  }
  void Run() {
    // An io_context that has run out of work counts as stopped, and poll would then return without
    // running anything. The restart makes every later call work; poll runs what is ready and does
    // not wait.
    queue_->Context().restart();
    queue_->Context().poll();
  }
  // The deadline is the present moment, so this asks whether the tracker is empty now instead of
  // giving connections time to finish.
  bool NoConnections() { return tracker_.WaitForNone(std::chrono::steady_clock::now()); }

  Orvane::Testing::TempFolder home_;
  std::shared_ptr<const TlsServerContext> tls_;
  KestrelServerOptions options_;
  Http::RequestDelegate application_;
  Heartbeat clock_{1s, {}};  // never started: responses carry no "Date"
  ConnectionTracker tracker_;
  std::atomic<bool> stopping_{false};
  ConnectionServices services_;
  // Declared last and so destroyed first: handlers still held by the queue go away while the
  // options, the clock and the tracker they may point to exist.
  std::unique_ptr<IoQueue> queue_ = std::make_unique<IoQueue>(4096, 65536);
};

// Sends four requests back to back. The last has no space after "GET", so its answer is a 400 that
// closes the connection, which lets the test check the end of the stream as well as the answers.
TEST_F(TlsMemoryConnectionTest, TheAnswerDoesNotDependOnHowTheRecordsArrive) {
  const std::string input =
      "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
      "GET /missing HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
      "GET/ HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string expected =
      "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nServer: Kestrel\r\n\r\nGET /echo"
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nServer: Kestrel\r\n\r\nPOST /echo"
      "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: keep-alive\r\nServer: Kestrel\r\n\r\n"
      "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\nServer: Kestrel\r\n\r\n";
  // The largest size_t stands for no limit on writes.
  for (const std::size_t window : {static_cast<std::size_t>(-1), std::size_t{1}}) {
    // One record for the whole input, then pieces that ignore the request borders, then a record
    // for each byte. The first request is 31 bytes long, so a 29-byte record stops just before its
    // blank line.
    for (const std::size_t record : {input.size(), std::size_t{29}, std::size_t{1}}) {
      SCOPED_TRACE("records of " + std::to_string(record) + (window == 1 ? ", every write waits" : ""));
      const auto peer = Open();
      // Set before the handshake, so the server's handshake messages have to pass through the
      // narrow window too.
      peer->LimitWritesTo(window);
      Testing::MemoryTlsClient client = ClientOf(peer);
      ASSERT_TRUE(client.Handshake());
      std::string answer;
      // Answers are gathered after each piece, since a request may complete in any of them. substr
      // shortens the last piece to what is left of the input.
      for (std::size_t at = 0; at < input.size(); at += record) {
        client.Write(std::string_view(input).substr(at, record));
        answer += client.Read();
      }
      EXPECT_EQ(answer, expected);
      EXPECT_TRUE(client.closeNotified) << "the closing answer ends with close_notify";
      EXPECT_TRUE(peer->OutputShut());
      // The server has already shut its output. Once the client's side ends too and the queue has
      // run, the transport must be closed and the tracker empty.
      peer->EndInput();
      Run();
      EXPECT_TRUE(peer->Closed());
      EXPECT_TRUE(NoConnections());
    }
  }
}

// Every record is a write to the socket of its own: a response head and a short body share one
// record, and a longer body fills each record it needs, whether or not the stream takes
// each write at once.
TEST_F(TlsMemoryConnectionTest, AnAnswerTakesAsFewRecordsAsItsBytesNeed) {
  const std::string echoHead = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nServer: Kestrel\r\n\r\n";
  const std::string largeHead = "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\nServer: Kestrel\r\n\r\n";
  const struct {
    const char* request;
    std::string answer;
    // For the large answer, the bytes of head and body divided by the record size, rounded up.
    // With records of 16,384 bytes, the largest plaintext TLS 1.2 allows, 59 + 40,000 bytes would
    // need three.
    std::size_t records;
  } rows[] = {
      {"GET /echo HTTP/1.1\r\nHost: x\r\n\r\n", echoHead + "GET /echo", 1},
      {"GET /large HTTP/1.1\r\nHost: x\r\n\r\n", largeHead + LargeBody(),
       (largeHead.size() + LargeBody().size() + kRecordPlaintext - 1) / kRecordPlaintext},
  };
  for (const std::size_t window : {static_cast<std::size_t>(-1), std::size_t{1}}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.request) + (window == 1 ? ", every write waits" : ""));
      const auto peer = Open();
      // The callback below holds references to both variables, so they are declared before the
      // client. It keeps a copy of the output and still hands the same bytes to the client, which
      // needs them to decrypt.
      std::string records;  // what the server wrote after the handshake
      bool counting = false;
      Testing::MemoryTlsClient client({[peer](std::string_view bytes) { peer->Send(bytes); },
                                       [peer, &records, &counting] {
                                         std::string output = peer->TakeOutput();
                                         if (counting) {
                                           records += output;
                                         }
                                         return output;
                                       },
                                       [this] { Run(); }});
      ASSERT_TRUE(client.Handshake());
      // The window narrows only after the handshake, and counting starts at the same point, so the
      // copy begins on a record border, as ApplicationRecords needs.
      peer->LimitWritesTo(window);
      counting = true;
      client.Write(row.request);
      std::string answer;
      // One read may bring only part of a long answer. The bound of 100 makes an answer that never
      // completes fail the comparison instead of hanging the test.
      for (int i = 0; i < 100 && answer.size() < row.answer.size(); ++i) {
        answer += client.Read();
      }
      EXPECT_EQ(answer, row.answer);
      EXPECT_EQ(ApplicationRecords(records), row.records);
    }
  }
}

// How a connection ends: whether the client is told with close_notify, and that nothing is left.
TEST_F(TlsMemoryConnectionTest, EndsOfAConnection) {
  enum class End { HandshakeTimeOut, IdleStop, PeerGoneWithoutCloseNotify, AbortMidRequest, IdleTimeOut };
  // How far the handshake has come: the client's first flight is answered, the server waits for
  // its second.
  enum class Handshake { None, Begun, Done };
  const struct {
    const char* name;
    End end;
    Handshake handshake;
    std::string sent;  // after the handshake
    // Whether the client must have received close_notify by the end. The rows expect it only where
    // the handshake is done and the server ends an idle connection.
    bool closeNotify;
  } rows[] = {
      {"handshake never begun", End::HandshakeTimeOut, Handshake::None, "", false},
      {"handshake never finished", End::HandshakeTimeOut, Handshake::Begun, "", false},
      {"stop in the middle of the handshake", End::IdleStop, Handshake::Begun, "", false},
      {"idle connection at the stop", End::IdleStop, Handshake::Done, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n", true},
      {"idle keep-alive time-out", End::IdleTimeOut, Handshake::Done, "", true},
      {"peer gone without close_notify", End::PeerGoneWithoutCloseNotify, Handshake::Done, "GET / HTTP/1.1\r\n", false},
      {"aborted in the middle of a request", End::AbortMidRequest, Handshake::Done, "GET / HTTP/1.1\r\n", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto peer = Open();
    Testing::MemoryTlsClient client = ClientOf(peer);
    if (row.handshake == Handshake::Begun) {
      // A single step must leave the handshake unfinished; otherwise the row would test an
      // established connection.
      ASSERT_FALSE(client.HandshakeStep());
    } else if (row.handshake == Handshake::Done) {
      ASSERT_TRUE(client.Handshake());
      client.Write(row.sent);
      // Takes the answer to a complete request, so that the connection is idle again. After "GET /
      // HTTP/1.1\r\n" there is no answer yet, and the connection stays in the middle of a request.
      client.Read();
    }
    switch (row.end) {
      case End::HandshakeTimeOut:
        // The time is an argument, so the test passes the limit without waiting: 11 seconds ahead
        // for the handshake, 121 for an idle connection.
        queue_->CheckTimeouts(std::chrono::steady_clock::now() + 11s);
        break;
      case End::IdleStop:
        queue_->RequestCloseAll();
        break;
      case End::IdleTimeOut:
        queue_->CheckTimeouts(std::chrono::steady_clock::now() + 121s);
        break;
      case End::PeerGoneWithoutCloseNotify:
        // Ends the stream below TLS, without the client's close_notify; the row expects the server
        // to send none either.
        peer->EndInput();
        break;
      case End::AbortMidRequest:
        queue_->AbortAll();
        break;
    }
    // The queue has to run before the outcome can be checked, and the read after it lets the
    // client see a close_notify among the last bytes.
    Run();
    client.Read();
    EXPECT_EQ(client.closeNotified, row.closeNotify);
    EXPECT_TRUE(peer->Closed());
    EXPECT_TRUE(NoConnections());
    queue_ = std::make_unique<IoQueue>(4096, 65536);  // a queue asked to stop takes no more
  }
}

}  // namespace
}  // namespace Orvane::Server
