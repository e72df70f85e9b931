#pragma once
// A connection's stream in memory, for tests: the test hands in the client's bytes in any
// pieces it likes and takes out what the connection wrote, and drives the event loop itself.
// Completions are posted to the event loop, as a socket's would be.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "server/asio_includes.h"

#include "server/transport.h"

namespace Orvane::Server {

// The test's end of the stream, shared with the transport.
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

  bool OutputShut() const noexcept { return outputShut_; }
  bool Closed() const noexcept { return closed_; }

 private:
  friend class MemoryTransport;
  void Deliver();

  asio::io_context* context_ = nullptr;
  std::string input_;
  bool inputEnded_ = false;
  std::string output_;
  std::size_t writeWindow_ = static_cast<std::size_t>(-1);
  bool outputShut_ = false;
  bool closed_ = false;
  // An outstanding wait or read, completed when input arrives.
  std::shared_ptr<ITransportHandler> waiting_;
  std::span<char> readBuffer_;
  bool waitOnly_ = false;
};

class MemoryTransport final : public ITransport {
 public:
  MemoryTransport(asio::io_context& context, std::shared_ptr<MemoryPeer> peer);

  bool Open(ITransportHandler& handler, std::error_code& error) override;
  void WaitReadable(ITransportHandler& handler) override;
  std::size_t TryRead(std::span<char> buffer, std::error_code& error) override;
  void Read(std::span<char> buffer, ITransportHandler& handler) override;
  bool Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler,
             std::error_code& error) override;
  void ShutdownSend() noexcept override;
  void Cancel() noexcept override;
  void Close() noexcept override;

 private:
  asio::io_context& context_;
  std::shared_ptr<MemoryPeer> peer_;
};

}  // namespace Orvane::Server
