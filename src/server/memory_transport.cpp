/*
 * Imitates a socket with strings held in a shared peer. A wait or read becomes a sleep on a timer;
 * new input, the end of input or a cancel wakes it by cancelling that timer, and Complete then
 * works out the result. Nothing here locks, so peer and transport must not be used from two
 * threads at once.
 */
#include "server/memory_transport.h"

#include <algorithm>
#include <cstring>

namespace Orvane::Server {

namespace {

// Moves at most a buffer's worth: 10 bytes read into a buffer of 4 leave 6 for the next read.
std::size_t Take(std::string& from, std::span<char> to) {
  const std::size_t count = std::min(from.size(), to.size());
  std::memcpy(to.data(), from.data(), count);
  from.erase(0, count);
  return count;
}

}  // namespace

void MemoryPeer::Send(std::string_view bytes) {
  input_.append(bytes);
  if (transport_ != nullptr) {
    transport_->Wake();
  }
}

void MemoryPeer::EndInput() {
  inputEnded_ = true;
  if (transport_ != nullptr) {
    transport_->Wake();
  }
}

std::string MemoryPeer::TakeOutput() {
  std::string taken = output_;
  output_.clear();  // keeps its room, so that a warm connection's writes allocate nothing
  return taken;
}

MemoryTransport::MemoryTransport(asio::io_context& context, std::shared_ptr<MemoryPeer> peer)
    : context_(context), peer_(std::move(peer)), timer_(context) {
  peer_->transport_ = this;
}

// The peer is shared and may outlive the transport; with the pointer cleared, a later Send just
// stores its bytes.
MemoryTransport::~MemoryTransport() { peer_->transport_ = nullptr; }

bool MemoryTransport::Open(ITransportHandler& /*handler*/, std::error_code& error) {
  error.clear();
  return true;
}

void MemoryTransport::Sleep(ITransportHandler& handler, Waiting kind) {
  waiting_ = kind;
  cancelled_ = false;
  timer_.expires_at(asio::steady_timer::time_point::max());
  const std::uint64_t sleep = ++sleeps_;
  timer_.async_wait(
      [this, owner = handler.Hold(), kind, sleep](const std::error_code&) { Complete(*owner, kind, sleep); });
  if (Ready()) {
    Wake();
  }
}

void MemoryTransport::Wake() noexcept {
  // Waking a read without input would make Complete take zero bytes and report eof.
  if (waiting_ != Waiting::None && (cancelled_ || Ready())) {
    timer_.cancel();
  }
}

void MemoryTransport::Complete(ITransportHandler& handler, Waiting kind, std::uint64_t sleep) {
  std::error_code error;
  std::size_t count = 0;
  // If sleep 1 is cancelled and sleep 2 begins before the first handler runs, that handler arrives
  // with 1 while sleeps_ is 2: it reports operation_aborted and leaves waiting_ to sleep 2.
  if (sleep != sleeps_ || cancelled_) {
    // Cancelled; perhaps a later wait has begun meanwhile, which stays outstanding.
    if (sleep == sleeps_) {
      waiting_ = Waiting::None;
    }
    error = asio::error::operation_aborted;
  } else if (kind == Waiting::Read) {
    waiting_ = Waiting::None;
    count = Take(peer_->input_, readBuffer_);
    if (count == 0) {
      error = asio::error::eof;
    }
  } else {
    waiting_ = Waiting::None;
  }
  if (kind == Waiting::Readable) {
    handler.OnReadable(error);
  } else {
    handler.OnRead(error, count);
  }
}

void MemoryTransport::WaitReadable(ITransportHandler& handler) { Sleep(handler, Waiting::Readable); }

std::size_t MemoryTransport::TryRead(std::span<char> buffer, std::error_code& error) {
  error.clear();
  if (peer_->input_.empty()) {
    error = peer_->inputEnded_ ? std::error_code(asio::error::eof) : std::error_code(asio::error::would_block);
    return 0;
  }
  return Take(peer_->input_, buffer);
}

void MemoryTransport::Read(std::span<char> buffer, ITransportHandler& handler) {
  readBuffer_ = buffer;
  Sleep(handler, Waiting::Read);
}

bool MemoryTransport::Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler,
                            std::error_code& error) {
  error.clear();
  if (peer_->closed_ || peer_->outputShut_) {
    error = asio::error::broken_pipe;
    return true;
  }
  ++peer_->writes_;
  std::size_t total = 0;
  for (const auto& buffer : buffers) {
    peer_->output_.append(static_cast<const char*>(buffer.data()), buffer.size());
    total += buffer.size();
  }
  // The window applies to each write, not to their sum: with a limit of 10, buffers of 4 and 8
  // bytes report 12 later, while two writes of 6 both finish at once.
  if (total <= peer_->writeWindow_) {
    return true;
  }
  // Taken whole, but reported as a write that had to wait.
  asio::post(context_, [owner = handler.Hold(), total] { owner->OnWritten({}, total); });
  return false;
}

void MemoryTransport::ShutdownSend() noexcept { peer_->outputShut_ = true; }

void MemoryTransport::Cancel() noexcept {
  if (waiting_ != Waiting::None) {
    // Lets Complete tell a cancel from a wake by input; bytes that have arrived stay for the next
    // read.
    cancelled_ = true;
    timer_.cancel();
  }
}

void MemoryTransport::Close() noexcept {
  Cancel();
  peer_->closed_ = true;
}

}  // namespace Orvane::Server
