#include "server/memory_transport.h"

#include <algorithm>
#include <cstring>

namespace Orvane::Server {

namespace {

std::size_t Take(std::string& from, std::span<char> to) {
  const std::size_t count = std::min(from.size(), to.size());
  std::memcpy(to.data(), from.data(), count);
  from.erase(0, count);
  return count;
}

}  // namespace

void MemoryPeer::Send(std::string_view bytes) {
  input_.append(bytes);
  Deliver();
}

void MemoryPeer::EndInput() {
  inputEnded_ = true;
  Deliver();
}

std::string MemoryPeer::TakeOutput() {
  std::string taken;
  taken.swap(output_);
  return taken;
}

// Completes the outstanding wait or read once there is something to give.
void MemoryPeer::Deliver() {
  if (!waiting_ || closed_ || (input_.empty() && !inputEnded_) || context_ == nullptr) {
    return;
  }
  std::shared_ptr<ITransportHandler> handler = std::move(waiting_);
  if (waitOnly_) {
    asio::post(*context_, [handler] { handler->OnReadable({}); });
    return;
  }
  const std::size_t count = Take(input_, readBuffer_);
  const std::error_code error = count == 0 ? std::error_code(asio::error::eof) : std::error_code();
  asio::post(*context_, [handler, error, count] { handler->OnRead(error, count); });
}

MemoryTransport::MemoryTransport(asio::io_context& context, std::shared_ptr<MemoryPeer> peer)
    : context_(context), peer_(std::move(peer)) {
  peer_->context_ = &context_;
}

bool MemoryTransport::Open(ITransportHandler& /*handler*/, std::error_code& error) {
  error.clear();
  return true;
}

void MemoryTransport::WaitReadable(ITransportHandler& handler) {
  peer_->waiting_ = handler.Hold();
  peer_->waitOnly_ = true;
  peer_->Deliver();
}

std::size_t MemoryTransport::TryRead(std::span<char> buffer, std::error_code& error) {
  error.clear();
  if (peer_->input_.empty()) {
    error = peer_->inputEnded_ ? std::error_code(asio::error::eof) : std::error_code(asio::error::would_block);
    return 0;
  }
  return Take(peer_->input_, buffer);
}

void MemoryTransport::Read(std::span<char> buffer, ITransportHandler& handler) {
  peer_->waiting_ = handler.Hold();
  peer_->waitOnly_ = false;
  peer_->readBuffer_ = buffer;
  peer_->Deliver();
}

bool MemoryTransport::Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler,
                            std::error_code& error) {
  error.clear();
  if (peer_->closed_ || peer_->outputShut_) {
    error = asio::error::broken_pipe;
    return true;
  }
  std::size_t total = 0;
  for (const auto& buffer : buffers) {
    peer_->output_.append(static_cast<const char*>(buffer.data()), buffer.size());
    total += buffer.size();
  }
  if (total <= peer_->writeWindow_) {
    return true;
  }
  // Taken whole, but reported as a write that had to wait.
  asio::post(context_, [owner = handler.Hold(), total] { owner->OnWritten({}, total); });
  return false;
}

void MemoryTransport::ShutdownSend() noexcept { peer_->outputShut_ = true; }

void MemoryTransport::Cancel() noexcept {
  if (std::shared_ptr<ITransportHandler> handler = std::move(peer_->waiting_)) {
    const bool waitOnly = peer_->waitOnly_;
    asio::post(context_, [handler, waitOnly] {
      if (waitOnly) {
        handler->OnReadable(asio::error::operation_aborted);
      } else {
        handler->OnRead(asio::error::operation_aborted, 0);
      }
    });
  }
}

void MemoryTransport::Close() noexcept {
  Cancel();
  peer_->closed_ = true;
}

}  // namespace Orvane::Server
