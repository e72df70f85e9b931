/*
 * Drives a TlsSession directly, without a transport or an event loop, against a test client in the
 * same thread. The two exchange records through the strings of a QueueChannel, whose flags let a
 * test block writes, end the stream or change how many bytes cross at a time. TlsPair joins the
 * ends and completes the handshake, which has to come before application data can be read or
 * written. The tests then look at the status of each call, since it tells the caller whether to go
 * on, wait or stop.
 */
#include "server/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "server/asio_includes.h"

#include "server/posix/memory_tls_client.h"
#include "server/posix/openssl_handles.h"
#include "server/queue_channel.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/test_certificates.h"

namespace Orvane::Server {
namespace {

using Status = TlsSession::Status;
using Orvane::Testing::ScopedEnvironmentVariable;
using Orvane::Testing::TempFolder;

// A client over memory buffers, and the server's session over the queues between them.
class TlsPair {
 public:
  // The client's callbacks work on this object's channel, so a pair must stay where it was built.
  // Taking the output also empties it, so no record reaches the client twice.
  explicit TlsPair(const TlsServerContext& context)
      : server(context, channel),
        client({[this](std::string_view bytes) { channel.incoming.append(bytes); },
                [this] { return std::exchange(channel.outgoing, {}); }}) {}

  // Drives both ends until both are done.
  bool Handshake() {
    // The channel moves at most 7 bytes in a call, so a handshake may need many rounds. Both ends
    // must report that they are done in the same round, so the one that finishes first is asked
    // again.
    for (int round = 0; round < 1000; ++round) {
      const bool clientDone = client.HandshakeStep();
      const TlsSession::Result serverResult = server.Handshake();
      client.Pump();
      if (clientDone && serverResult.status == Status::Done) {
        return true;
      }
      if (serverResult.status == Status::Failed) {
        return false;
      }
    }
    return false;
  }

  // Must stay the first member: the server session is constructed with it.
  QueueChannel channel;
  TlsSession server;
  Testing::MemoryTlsClient client;
};

class TlsSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home_.Path("data"));
    Orvane::Testing::MakeCertificate(home_.MakeFolder("scratch"), home_.Path("data/orvane/certificates/dev.pem"));
    const ServerCertificatePtr certificate = FindDevelopmentCertificate(std::chrono::system_clock::now());
    ASSERT_NE(certificate, nullptr);
    context_ = std::make_unique<TlsServerContext>(TlsServerSettings{certificate});
  }

  // Reads what has arrived, as the connection does: until the session wants more.
  static std::string ServerRead(TlsSession& session, Status& last) {
    std::string text;
    // Smaller than the messages the tests send, so one record takes several reads and the session
    // has to keep the rest between them.
    std::byte buffer[5];
    for (;;) {
      const TlsSession::Result result = session.Read(buffer);
      last = result.status;
      // The status, handed back through last, tells why reading stopped: nothing more for now,
      // closed or failed. The count is used only with Done.
      if (result.status != Status::Done) {
        return text;
      }
      text.append(reinterpret_cast<const char*>(buffer), result.count);
    }
  }

  TempFolder home_;
  std::unique_ptr<TlsServerContext> context_;
};

TEST_F(TlsSessionTest, CarriesBytesBothWaysInPieces) {
  TlsPair pair(*context_);
  ASSERT_TRUE(pair.Handshake());
  EXPECT_TRUE(pair.server.HandshakeDone());
  pair.client.Write("GET / HTTP/1.1\r\n");
  pair.client.Write("Host: x\r\n\r\n");
  Status last = Status::Done;
  EXPECT_EQ(ServerRead(pair.server, last), "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(last, Status::WantRead);

  // A write that the channel cannot take now is tried again with the same bytes; none is lost.
  const std::string answer(40000, 'a');
  std::size_t sent = 0;
  int blocked = 0;
  while (sent < answer.size()) {
    // While sent / 1000 is a multiple of 3, every other attempt is blocked. At sent = 0 the first
    // attempt is refused and the second goes through, because blocked has moved from 0 to 1.
    pair.channel.writeBlocked = (sent / 1000) % 3 == 0 && blocked++ % 2 == 0;
    const auto result =
        pair.server.Write(std::span(reinterpret_cast<const std::byte*>(answer.data()) + sent, answer.size() - sent));
    ASSERT_NE(result.status, Status::Failed);
    // After WantWrite, sent stays as it was, so the next call offers the same bytes again, as
    // OpenSSL requires of a repeated write.
    if (result.status == Status::Done) {
      // Done with a count of 0 would make the loop run forever.
      ASSERT_GT(result.count, 0U);
      sent += result.count;
    }
  }
  EXPECT_EQ(pair.client.Read(), answer);
}

TEST_F(TlsSessionTest, DecryptedBytesLeftInsideAreReported) {
  TlsPair pair(*context_);
  ASSERT_TRUE(pair.Handshake());
  // Large enough for a whole record to cross in one call, so nothing is left on the channel.
  pair.channel.step = 1 << 20;
  pair.client.Write("0123456789");
  std::byte buffer[4];
  ASSERT_EQ(pair.server.Read(buffer).count, 4U);
  // Six of the ten bytes are decrypted but unread. The channel is empty and would not announce
  // them, so a caller that waited for it without asking here could wait forever.
  EXPECT_TRUE(pair.server.HasBufferedInput());
  Status last = Status::Done;
  EXPECT_EQ(ServerRead(pair.server, last), "456789");
  EXPECT_FALSE(pair.server.HasBufferedInput());
}

TEST_F(TlsSessionTest, EndsOfTheSession) {
  const struct {
    const char* name;
    bool closeNotify;  // else the client's stream just ends
  } rows[] = {{"close_notify", true}, {"end of stream without close_notify", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TlsPair pair(*context_);
    ASSERT_TRUE(pair.Handshake());
    if (row.closeNotify) {
      pair.client.CloseNotify();
    } else {
      // With ended set, an empty queue reads as 0 bytes without an error, which means the end of
      // the stream, not "try later". The session reports Closed for this as for close_notify.
      pair.channel.ended = true;
    }
    Status last = Status::Done;
    EXPECT_EQ(ServerRead(pair.server, last), "");
    EXPECT_EQ(last, Status::Closed);
  }
}

TEST_F(TlsSessionTest, ShutdownSendsCloseNotify) {
  TlsPair pair(*context_);
  ASSERT_TRUE(pair.Handshake());
  pair.channel.writeBlocked = true;
  // A blocked alert is not lost: Shutdown asks to be called again and finishes once the channel
  // takes bytes.
  EXPECT_EQ(pair.server.Shutdown().status, Status::WantWrite);
  pair.channel.writeBlocked = false;
  TlsSession::Result result;
  while ((result = pair.server.Shutdown()).status == Status::WantWrite) {
  }
  EXPECT_EQ(result.status, Status::Done);
  // No application data is expected, but the client has to read to come upon the close_notify.
  EXPECT_EQ(pair.client.Read(), "");
  EXPECT_TRUE(pair.client.closeNotified);
}

TEST_F(TlsSessionTest, PlainHttpIsNoHandshake) {
  const char* const inputs[] = {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "\x16\x03\x01\x00\x05garbage"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    QueueChannel channel;
    channel.incoming = input;
    TlsSession session(*context_, channel);
    TlsSession::Result result;
    for (int i = 0; i < 100 && (result = session.Handshake()).status == Status::WantRead; ++i) {
      // Once the input is used up the stream ends; otherwise the session could go on asking for
      // more. The test accepts any final status but Done.
      channel.ended = channel.incoming.empty();
    }
    EXPECT_NE(result.status, Status::Done);
    EXPECT_NE(result.status, Status::WantRead);
    EXPECT_FALSE(session.HandshakeDone());
    EXPECT_EQ(session.Read(std::span<std::byte>()).status, Status::Failed);  // nothing more after it
  }
}

}  // namespace
}  // namespace Orvane::Server
