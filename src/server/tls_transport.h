#pragma once
// A connection's stream encrypted with TLS, over another transport (the TCP socket, or a test's
// memory stream): the handshake when the connection opens, application data both ways, and
// close_notify when the sending side ends or an idle connection is closed.
//
// The session never waits itself: when it needs the stream's input it waits for the inner
// transport to become readable, and when the stream cannot take a record now the record stays
// in the session, written in place, until the inner write completes.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <system_error>

#include "server/asio_includes.h"

#include "server/tls_server_context.h"
#include "server/tls_session.h"
#include "server/transport.h"

namespace Orvane::Server {

class TlsTransport final : public ITransport, private ITransportHandler, private TlsSession::Channel {
 public:
  TlsTransport(asio::io_context& context, std::unique_ptr<ITransport> inner,
               std::shared_ptr<const TlsServerContext> tls);
  ~TlsTransport() override;

  bool Open(ITransportHandler& handler, std::error_code& error) override;
  void WaitReadable(ITransportHandler& handler) override;
  std::size_t TryRead(std::span<char> buffer, std::error_code& error) override;
  void Read(std::span<char> buffer, ITransportHandler& handler) override;
  bool Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler, std::error_code& error) override;
  void ShutdownSend() noexcept override;
  void Cancel() noexcept override;
  void Close() noexcept override;
  // Records carry more than the plaintext: what the peer acknowledged says nothing of how much
  // of the stream it has taken.
  bool AcknowledgedBytes(std::uint64_t& /*bytes*/) noexcept override { return false; }
  // No close notification: the peer learns of the end by the reset alone.
  void Reset() noexcept override;

 private:
  // The inner transport's completions.
  std::shared_ptr<ITransportHandler> Hold() override;
  void OnOpened(const std::error_code& error) override;
  void OnReadable(const std::error_code& error) override;
  void OnRead(const std::error_code& error, std::size_t count) override;
  void OnWritten(const std::error_code& error, std::size_t count) override;

  // The session's records, through the inner transport.
  std::size_t ReadSome(std::span<std::byte> buffer, std::error_code& error) override;
  std::size_t WriteSome(std::span<const std::byte> buffer, std::error_code& error) override;

  enum class Step : unsigned char { Done, Waiting, Failed };
  Step Handshake(std::error_code& error);
  Step ReadStep(std::span<char> buffer, bool wait, std::size_t& count, std::error_code& error);
  Step WriteStep(std::error_code& error);
  std::span<const std::byte> GatherPieces() const;
  void Consume(std::size_t count) noexcept;
  void ContinueOpen();
  void ContinueRead();
  void ContinueWrite();
  void ContinueShutdown() noexcept;
  void WaitForInput();
  std::error_code Failure() noexcept;
  template <class Completion>
  void Post(Completion completion);

  asio::io_context& context_;
  std::unique_ptr<ITransport> inner_;
  std::shared_ptr<const TlsServerContext> tls_;
  TlsSession session_;
  ITransportHandler* owner_ = nullptr;  // the connection, known from Open on

  // The connection's operations that wait for the inner transport.
  bool opening_ = false;
  bool waiting_ = false;  // WaitReadable
  bool reading_ = false;  // Read
  bool writing_ = false;  // Write
  bool shutdownPending_ = false;
  std::span<char> readBuffer_;
  std::array<asio::const_buffer, kMaxWriteBuffers> writeBuffers_{};
  std::size_t writeCount_ = 0;
  std::size_t writeIndex_ = 0;
  std::size_t written_ = 0;

  // The inner transport's own operations.
  bool innerReadArmed_ = false;
  // A record handed to the inner transport that it is still writing: the session offers the
  // same bytes again until the write has completed.
  const std::byte* recordData_ = nullptr;
  std::size_t recordSize_ = 0;
  bool recordDone_ = false;
  std::error_code recordError_;

  std::error_code channelError_;  // the inner transport's last failure, for the session's
  bool closeSent_ = false;
  bool abandoned_ = false;  // cancelled: a close after it says nothing more to the peer
};

}  // namespace Orvane::Server
