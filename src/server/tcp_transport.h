#pragma once
// A connection's stream over a plain TCP socket. Reads and writes are tried at once on the
// non-blocking socket and wait only when it is not ready.
//
// An idle connection waits for its next request with a read into a few bytes of the
// transport's own (the wait's operation lives in the transport's room as well, so it
// allocates nothing): a short request arrives whole in them and is handed out by the next
// TryRead, and the event loop, which saw the socket drained, waits on without being asked
// again. A longer request's rest is read as usual.

#include <cstddef>
#include <span>
#include <system_error>

#include "server/asio_includes.h"

#include "server/handler_memory.h"
#include "server/transport.h"

namespace Orvane::Server {

// The server's TCP stream: bound to its queue's event loop by type rather than through a
// type-erased executor, which keeps every operation's dispatch direct.
using ConnectionSocket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

class TcpTransport final : public ITransport {
 public:
  // What the idle wait reads into: room for a short request head.
  static constexpr std::size_t kWaitBytes = 128;
  static_assert(kWaitBytes <= 255, "the counts of the waited bytes are single bytes");

  explicit TcpTransport(ConnectionSocket socket) : socket_(std::move(socket)) {}

  bool Open(ITransportHandler& handler, std::error_code& error) override;
  void WaitReadable(ITransportHandler& handler) override;
  std::size_t TryRead(std::span<char> buffer, std::error_code& error) override;
  void Read(std::span<char> buffer, ITransportHandler& handler) override;
  bool Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler, std::error_code& error) override;
  bool AcknowledgedBytes(std::uint64_t& bytes) noexcept override;
  void ShutdownSend() noexcept override;
  void Cancel() noexcept override;
  void Close() noexcept override;
  void Reset() noexcept override;

 private:
  ConnectionSocket socket_;
  HandlerMemory waitMemory_;
  // What the idle wait read and TryRead has not handed out yet, from waited_ on; or how the
  // wait's read ended (the peer closed, or an error), for TryRead to report.
  std::error_code waitError_;
  unsigned char waited_ = 0;
  unsigned char waitEnd_ = 0;
  char waitBytes_[kWaitBytes];
};

}  // namespace Orvane::Server
