// Connections of an "https" endpoint over real loopback sockets: requests over TLS, the
// handshake's time limit, the ends of a connection, and the orderly stop with close_notify.
#include "server/kestrel_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server/posix/openssl_handles.h"
#include "server/test_client.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/test_certificates.h"

namespace Orvane::Server {
namespace {

using namespace std::chrono_literals;
using Testing::TestClient;

void NotFound(Http::HttpContext& context) { context.Response.StatusCode = 404; }

// A blocking TLS client over a test client's socket; every read is bounded by the socket's
// guard time.
class TlsClient {
 public:
  explicit TlsClient(std::uint16_t port) : socket_(port) {
    ::signal(SIGPIPE, SIG_IGN);  // a write to a connection the server has closed fails instead
    timeval guard{15, 0};
    ::setsockopt(socket_.Fd(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    context_.reset(SSL_CTX_new(TLS_client_method()));
    ssl_.reset(SSL_new(context_.get()));
    SSL_set_fd(ssl_.get(), socket_.Fd());
  }
  bool Handshake() { return SSL_connect(ssl_.get()) == 1; }
  bool Send(const std::string& text) {
    std::size_t written = 0;
    return SSL_write_ex(ssl_.get(), text.data(), text.size(), &written) == 1;
  }
  // Reads until `text` has arrived `times` times in all, or the session ends; returns all read.
  std::string ReadUntil(const std::string& text, int times = 1) {
    char buffer[4096];
    std::size_t count = 0;
    while (Count(text) < times && SSL_read_ex(ssl_.get(), buffer, sizeof buffer, &count) == 1) {
      received_.append(buffer, count);
    }
    return received_;
  }
  bool ReadsCloseNotify() {
    char buffer[256];
    std::size_t count = 0;
    while (SSL_read_ex(ssl_.get(), buffer, sizeof buffer, &count) == 1) {
    }
    const bool notified = SSL_get_error(ssl_.get(), 0) == SSL_ERROR_ZERO_RETURN;
    ERR_clear_error();
    return notified;
  }
  TestClient& Socket() { return socket_; }

 private:
  int Count(const std::string& text) const {
    int found = 0;
    for (std::size_t at = received_.find(text); at != std::string::npos; at = received_.find(text, at + 1)) {
      ++found;
    }
    return found;
  }

  std::string received_;
  TestClient socket_;
  SslContextHandle context_;
  SslHandle ssl_;
};

class TlsConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    Orvane::Testing::ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home_.Path("data"));
    Orvane::Testing::MakeCertificate(home_.MakeFolder("scratch"), home_.Path("data/orvane/certificates/dev.pem"));
    certificate_ = FindDevelopmentCertificate(std::chrono::system_clock::now());
    ASSERT_NE(certificate_, nullptr);
  }

  std::unique_ptr<KestrelServer> StartServer(std::chrono::milliseconds handshakeTimeout = 10s) {
    KestrelServerOptions options;
    options.IoQueueCount = 1;
    options.HeartbeatInterval = 20ms;
    options.TlsHandshakeTimeout = handshakeTimeout;
    options.CertificateSource = [this] { return certificate_; };
    auto server = std::make_unique<KestrelServer>(options);
    server->Addresses() = {"https://127.0.0.1:0"};
    server->Start(NotFound);
    port_ = server->ListeningPorts().at(0);
    return server;
  }

  Orvane::Testing::TempFolder home_;
  ServerCertificatePtr certificate_;
  std::uint16_t port_ = 0;
};

TEST_F(TlsConnectionTest, RequestsOnOneConnectionLikePlainHttp) {
  auto server = StartServer();
  TlsClient client(port_);
  ASSERT_TRUE(client.Handshake());
  // Two requests in one record, then a third in pieces.
  ASSERT_TRUE(client.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string answers = client.ReadUntil("HTTP/1.1 404 Not Found\r\n", 2);
  EXPECT_EQ(answers.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0U) << answers;
  ASSERT_TRUE(client.Send("GET /c HTTP/1.1\r\n"));
  ASSERT_TRUE(client.Send("Host: x\r\nConnection: close\r\n\r\n"));
  const std::string all = client.ReadUntil("HTTP/1.1 404 Not Found\r\n", 3);
  EXPECT_NE(all.find("Connection: close\r\n"), std::string::npos) << all;
  EXPECT_TRUE(client.ReadsCloseNotify()) << "the closing response ends with close_notify";
  server->Stop(1s);
}

TEST_F(TlsConnectionTest, AClientThatNeverFinishesTheHandshakeIsDropped) {
  auto server = StartServer(200ms);
  const struct {
    const char* name;
    std::string sent;
  } rows[] = {
      {"nothing sent", ""},
      {"half a record header", std::string("\x16\x03\x01", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestClient client(port_);
    ASSERT_TRUE(client.Connected());
    if (!row.sent.empty()) {
      client.Send(row.sent);
    }
    EXPECT_TRUE(client.ServerClosed());
  }
  // The server goes on serving.
  TlsClient client(port_);
  ASSERT_TRUE(client.Handshake());
  ASSERT_TRUE(client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(client.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 404", 0), 0U);
  server->Stop(1s);
}

TEST_F(TlsConnectionTest, PlainHttpToTheTlsPortIsNeverServed) {
  auto server = StartServer();
  TestClient client(port_);
  ASSERT_TRUE(client.Connected());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = client.ReadToEnd();
  EXPECT_EQ(answer.find("HTTP/1.1"), std::string::npos) << answer;
  server->Stop(1s);
}

TEST_F(TlsConnectionTest, StopClosesAnIdleConnectionWithCloseNotify) {
  auto server = StartServer();
  TlsClient idle(port_);
  ASSERT_TRUE(idle.Handshake());
  ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(idle.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 404", 0), 0U);
  // A peer that goes without close_notify ends quietly beside it.
  TlsClient gone(port_);
  ASSERT_TRUE(gone.Handshake());
  gone.Socket().Close();
  server->Stop(30s);  // an idle connection does not wait for the time-out
  EXPECT_TRUE(idle.ReadsCloseNotify());
}

}  // namespace
}  // namespace Orvane::Server
