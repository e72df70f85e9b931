#pragma once
// A connection's stream in memory, for tests: the test hands in the client's bytes in any
// pieces it likes, takes out what the connection wrote, and drives the event loop itself.
// Completions come from the event loop, as a socket's would, and an operation still waiting
// when the event loop goes is dropped with it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "server/asio_includes.h"

#include "server/transport.h"

namespace Orvane::Server {

class MemoryTransport;

// The test's end of the stream.
class MemoryPeer {
 public:
  // The client sends `bytes`.
  void Send(std::string_view bytes);
  // The client ends its sending side: once the sent bytes are read, reads give eof.
  void EndInput();
  // What the connection has written so far, taken out.
  std::string TakeOutput();
  // A write of more than `bytes` completes later, from the event loop, as one to a socket
  // whose send buffer has filled up would.
  void LimitWritesTo(std::size_t bytes) noexcept { writeWindow_ = bytes; }

  // How many writes the connection made.
  std::size_t WriteCount() const noexcept { return writes_; }
  bool OutputShut() const noexcept { return outputShut_; }
  bool Closed() const noexcept { return closed_; }

 private:
  friend class MemoryTransport;

  MemoryTransport* transport_ = nullptr;
  std::string input_;
  bool inputEnded_ = false;
  std::string output_;
  std::size_t writes_ = 0;
  std::size_t writeWindow_ = static_cast<std::size_t>(-1);
  bool outputShut_ = false;
  bool closed_ = false;
};

class MemoryTransport final : public ITransport {
 public:
  MemoryTransport(asio::io_context& context, std::shared_ptr<MemoryPeer> peer);
  ~MemoryTransport() override;
  MemoryTransport(const MemoryTransport&) = delete;
  MemoryTransport& operator=(const MemoryTransport&) = delete;

  bool Open(ITransportHandler& handler, std::error_code& error) override;
  void WaitReadable(ITransportHandler& handler) override;
  std::size_t TryRead(std::span<char> buffer, std::error_code& error) override;
  void Read(std::span<char> buffer, ITransportHandler& handler) override;
  bool Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler, std::error_code& error) override;
  // The memory stream cannot tell what its peer has taken.
  bool AcknowledgedBytes(std::uint64_t& /*bytes*/) noexcept override { return false; }
  void ShutdownSend() noexcept override;
  void Cancel() noexcept override;
  void Close() noexcept override;
  void Reset() noexcept override { Close(); }

 private:
  friend class MemoryPeer;
  enum class Waiting : unsigned char { None, Readable, Read };

  // The outstanding wait or read sleeps on a timer that never expires; it is woken by
  // cancelling the timer, and it goes with the event loop when that ends first.
  void Sleep(ITransportHandler& handler, Waiting kind);
  void Wake() noexcept;
  void Complete(ITransportHandler& handler, Waiting kind, std::uint64_t sleep);
  bool Ready() const noexcept { return !peer_->input_.empty() || peer_->inputEnded_; }

  asio::io_context& context_;
  std::shared_ptr<MemoryPeer> peer_;
  asio::steady_timer timer_;
  Waiting waiting_ = Waiting::None;
  bool cancelled_ = false;
  std::uint64_t sleeps_ = 0;  // numbers each wait or read, so that a stale completion is known
  std::span<char> readBuffer_;
};

}  // namespace Orvane::Server
