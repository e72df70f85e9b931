#pragma once
// The byte stream under a connection. The connection talks to nothing else, so that a TCP
// socket, an encrypting stream over one, or an in-memory stream for tests can carry it.
//
// Every operation is first tried at once; one that has to wait completes later on the
// connection's event loop through its handler, which the transport keeps alive until then.
// One read (or wait) and one write may be outstanding at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

#include "server/asio_includes.h"

namespace Orvane::Server {

class ITransportHandler {
 public:
  // What keeps the handler alive while an operation is outstanding.
  virtual std::shared_ptr<ITransportHandler> Hold() = 0;

  virtual void OnOpened(const std::error_code& error) = 0;
  virtual void OnReadable(const std::error_code& error) = 0;
  virtual void OnRead(const std::error_code& error, std::size_t count) = 0;
  virtual void OnWritten(const std::error_code& error, std::size_t count) = 0;

 protected:
  ~ITransportHandler() = default;
};

class ITransport {
 public:
  // A write takes at most this many buffers.
  static constexpr std::size_t kMaxWriteBuffers = 4;

  virtual ~ITransport() = default;

  // Makes the stream ready for requests (for an encrypting stream: its handshake). True when
  // that is done at once, with `error` set when it failed; otherwise OnOpened follows.
  virtual bool Open(ITransportHandler& handler, std::error_code& error) = 0;
  // OnReadable follows once TryRead can give input or an error; at once when the transport
  // already holds input that it has not handed out (decrypted bytes, for instance).
  virtual void WaitReadable(ITransportHandler& handler) = 0;
  // The input that is there now, never waiting: would_block when there is none; eof when the
  // peer has closed.
  virtual std::size_t TryRead(std::span<char> buffer, std::error_code& error) = 0;
  // Reads what comes next, waiting for it: OnRead follows.
  virtual void Read(std::span<char> buffer, ITransportHandler& handler) = 0;
  // Writes the whole sequence. True when that is done at once, with `error` set when it
  // failed; otherwise the transport owns the rest of the write and OnWritten follows with
  // the total. The bytes that the buffers view stay valid and unchanged until then.
  virtual bool Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler,
                     std::error_code& error) = 0;
  // The bytes written so far, counted from the stream's start, that the peer has taken (for
  // TCP: acknowledged); false when the transport cannot tell.
  virtual bool AcknowledgedBytes(std::uint64_t& bytes) noexcept = 0;
  // Ends the sending side after everything written (an encrypting stream says so first).
  virtual void ShutdownSend() noexcept = 0;
  // Ends the outstanding operations: they complete with operation_aborted, except one that
  // had already ended, whose completion may still be on its way and keeps its result.
  virtual void Cancel() noexcept = 0;
  // Closes after what has been written: the system still delivers it.
  virtual void Close() noexcept = 0;
  // Closes at once, dropping what has been written but not yet delivered: the peer learns of
  // it by a reset, and nothing of the stream stays behind in the system.
  virtual void Reset() noexcept = 0;
};

}  // namespace Orvane::Server
