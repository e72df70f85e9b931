#pragma once
// The TLS side of one server connection: the handshake, then application data in and out, then
// close_notify. A session never waits: it reads and writes its records through a channel that
// fails with would_block instead, and says which readiness to wait for before the call is
// tried again with the same arguments.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "server/tls_server_context.h"

namespace Orvane::Server {

// The most plaintext that one TLS record carries (RFC 5246, 6.2.1).
inline constexpr std::size_t kRecordPlaintext = 16384;

class TlsSession {
 public:
  // Where the records go: the connection's socket, or a test's buffers.
  class Channel {
   public:
    // Both fail with asio::error::would_block when they cannot go on now; a read gives 0
    // without an error at the end of the stream.
    virtual std::size_t ReadSome(std::span<std::byte> buffer, std::error_code& error) = 0;
    virtual std::size_t WriteSome(std::span<const std::byte> buffer, std::error_code& error) = 0;

   protected:
    ~Channel() = default;
  };

  enum class Status : unsigned char {
    Done,       // the call did its work; `count` says how much
    WantRead,   // try the same call again once the channel can be read
    WantWrite,  // try the same call again once the channel can be written
    Closed,     // the peer ended the session, with close_notify or without it
    Failed,     // a protocol error or a failure of the channel
  };
  struct Result {
    Status status = Status::Done;
    std::size_t count = 0;
  };

  // `context` and `channel` outlive the session.
  TlsSession(const TlsServerContext& context, Channel& channel);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  Result Handshake();
  bool HandshakeDone() const noexcept;
  // Done with a count above 0; a session whose peer has closed gives Closed.
  Result Read(std::span<std::byte> buffer);
  // Done with the count taken, at least one byte; some of it may wait inside the session for
  // the channel, so a WantWrite is retried with the same bytes.
  Result Write(std::span<const std::byte> buffer);
  // Sends close_notify (RFC 5246, 7.2.1) without waiting for the peer's; Done once it is out.
  Result Shutdown();
  // Whether decrypted bytes wait inside the session: the channel's readiness says nothing of them.
  bool HasBufferedInput() const noexcept;
  // The ALPN protocol chosen in the handshake, "" for none.
  std::string NegotiatedProtocol() const;

  struct Native;
  const Native& Handles() const noexcept { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace Orvane::Server
