#pragma once
// A connection's stream over a plain TCP socket. Reads and writes are tried at once on the
// non-blocking socket and wait only when it is not ready; the wait for an idle connection's
// next request lives in the transport's own room and allocates nothing.

#include <cstddef>
#include <span>

#include "server/asio_includes.h"

#include "server/handler_memory.h"
#include "server/transport.h"

namespace Orvane::Server {

// The server's TCP stream: bound to its queue's event loop by type rather than through a
// type-erased executor, which keeps every operation's dispatch direct.
using ConnectionSocket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

class TcpTransport final : public ITransport {
 public:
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
};

}  // namespace Orvane::Server
