#include "server/tcp_transport.h"

#include <algorithm>
#include <array>
#include <utility>

#include "server/acknowledged_bytes.h"

namespace Orvane::Server {

namespace {

bool WouldBlock(const std::error_code& error) noexcept {
  return error == asio::error::would_block || error == asio::error::try_again;
}

}  // namespace

bool TcpTransport::Open(ITransportHandler& /*handler*/, std::error_code& error) {
  socket_.non_blocking(true, error);
  return true;
}

void TcpTransport::WaitReadable(ITransportHandler& handler) {
  // A read, not a bare wait for readiness: the event loop tries a read at once and, once it
  // has seen the socket drained, waits without re-arming it; a bare wait re-arms it each time.
  waited_ = 0;
  waitEnd_ = 0;
  socket_.async_read_some(
      asio::buffer(waitBytes_, sizeof waitBytes_),
      asio::bind_allocator(HandlerAllocator<void>(waitMemory_),
                           [this, owner = handler.Hold()](const std::error_code& error, std::size_t count) {
                             if (error == asio::error::operation_aborted) {
                               owner->OnReadable(error);
                               return;
                             }
                             // The input, or the end of it, is TryRead's to hand out.
                             waitError_ = error;
                             waitEnd_ = static_cast<unsigned char>(count);
                             owner->OnReadable({});
                           }));
}

std::size_t TcpTransport::TryRead(std::span<char> buffer, std::error_code& error) {
  if (waited_ < waitEnd_) {
    const std::size_t count = std::min<std::size_t>(buffer.size(), waitEnd_ - waited_);
    std::copy_n(waitBytes_ + waited_, count, buffer.data());
    waited_ = static_cast<unsigned char>(waited_ + count);
    error.clear();
    return count;
  }
  if (waitError_) {
    error = std::exchange(waitError_, {});
    return 0;
  }
  return socket_.read_some(asio::buffer(buffer.data(), buffer.size()), error);
}

void TcpTransport::Read(std::span<char> buffer, ITransportHandler& handler) {
  socket_.async_read_some(
      asio::buffer(buffer.data(), buffer.size()),
      [owner = handler.Hold()](const std::error_code& error, std::size_t count) { owner->OnRead(error, count); });
}

bool TcpTransport::Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler,
                         std::error_code& error) {
  // One write usually takes it all; only what the socket did not take waits for it.
  const std::size_t written =
      buffers.size() == 1 ? socket_.write_some(buffers[0], error) : socket_.write_some(buffers, error);
  if (error && !WouldBlock(error)) {
    return true;
  }
  error.clear();
  std::size_t skip = written;
  std::size_t first = 0;
  while (first < buffers.size() && skip >= buffers[first].size()) {
    skip -= buffers[first].size();
    ++first;
  }
  if (first == buffers.size()) {
    return true;
  }
  // The write operation keeps its own copy of what is left; unused places stay empty.
  std::array<asio::const_buffer, kMaxWriteBuffers> rest{};
  std::copy(buffers.begin() + static_cast<std::ptrdiff_t>(first), buffers.end(), rest.begin());
  rest[0] += skip;
  asio::async_write(socket_, rest,
                    [owner = handler.Hold(), written](const std::error_code& writeError, std::size_t more) {
                      owner->OnWritten(writeError, written + more);
                    });
  return false;
}

bool TcpTransport::AcknowledgedBytes(std::uint64_t& bytes) noexcept {
  return Server::AcknowledgedBytes(static_cast<std::uintptr_t>(socket_.native_handle()), bytes);
}

void TcpTransport::ShutdownSend() noexcept {
  std::error_code ignored;
  socket_.shutdown(asio::socket_base::shutdown_send, ignored);
}

void TcpTransport::Cancel() noexcept {
  std::error_code ignored;
  socket_.cancel(ignored);
}

void TcpTransport::Close() noexcept {
  std::error_code ignored;
  socket_.close(ignored);
}

// RFC 793, 3.5 (ABORT): lingering on with no time, the close discards the unsent bytes and
// sends RST. A plain close would leave them (megabytes, for a client that reads nothing) in
// the system, still offered to the client after the connection is gone for us.
void TcpTransport::Reset() noexcept {
  std::error_code ignored;
  socket_.set_option(asio::socket_base::linger(true, 0), ignored);
  socket_.close(ignored);
}

}  // namespace Orvane::Server
