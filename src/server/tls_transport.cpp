#include "server/tls_transport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Orvane::Server {

namespace {

using Status = TlsSession::Status;

std::span<std::byte> Bytes(std::span<char> buffer) noexcept {
  return {reinterpret_cast<std::byte*>(buffer.data()), buffer.size()};
}

}  // namespace

TlsTransport::TlsTransport(asio::io_context& context, std::unique_ptr<ITransport> inner,
                           std::shared_ptr<const TlsServerContext> tls)
    : context_(context), inner_(std::move(inner)), tls_(std::move(tls)), session_(*tls_, *this) {}

TlsTransport::~TlsTransport() = default;

// The inner transport's operations keep the connection alive, and with it this transport.
std::shared_ptr<ITransportHandler> TlsTransport::Hold() {
  return std::shared_ptr<ITransportHandler>(owner_->Hold(), static_cast<ITransportHandler*>(this));
}

template <class Completion>
void TlsTransport::Post(Completion completion) {
  asio::post(context_, [holder = Hold(), completion = std::move(completion)]() mutable { completion(); });
}

std::error_code TlsTransport::Failure() noexcept {
  std::error_code error = channelError_ ? channelError_ : std::error_code(asio::error::connection_aborted);
  channelError_.clear();
  return error;
}

// ---- the connection's side ------------------------------------------------------------------

bool TlsTransport::Open(ITransportHandler& handler, std::error_code& error) {
  owner_ = &handler;
  opening_ = true;
  if (!inner_->Open(*this, error)) {
    return false;  // the handshake begins in OnOpened
  }
  if (!error && Handshake(error) == Step::Waiting) {
    return false;
  }
  opening_ = false;
  return true;
}

void TlsTransport::WaitReadable(ITransportHandler& handler) {
  owner_ = &handler;
  // Decrypted bytes that wait inside the session make no socket readable.
  if (session_.HasBufferedInput()) {
    Post([this] { owner_->OnReadable({}); });
    return;
  }
  waiting_ = true;
  WaitForInput();
}

std::size_t TlsTransport::TryRead(std::span<char> buffer, std::error_code& error) {
  std::size_t count = 0;
  if (ReadStep(buffer, false, count, error) == Step::Waiting) {
    error = asio::error::would_block;
  }
  return count;
}

void TlsTransport::Read(std::span<char> buffer, ITransportHandler& handler) {
  owner_ = &handler;
  readBuffer_ = buffer;
  std::size_t count = 0;
  std::error_code error;
  if (ReadStep(buffer, true, count, error) == Step::Waiting) {
    reading_ = true;
    return;
  }
  Post([this, error, count] { owner_->OnRead(error, count); });
}

bool TlsTransport::Write(std::span<const asio::const_buffer> buffers, ITransportHandler& handler,
                         std::error_code& error) {
  owner_ = &handler;
  writeCount_ = std::min(buffers.size(), writeBuffers_.size());
  std::copy_n(buffers.begin(), writeCount_, writeBuffers_.begin());
  writeIndex_ = 0;
  written_ = 0;
  if (WriteStep(error) == Step::Waiting) {
    writing_ = true;
    return false;
  }
  return true;
}

void TlsTransport::ShutdownSend() noexcept {
  if (closeSent_ || !session_.HandshakeDone()) {
    inner_->ShutdownSend();
    return;
  }
  shutdownPending_ = true;
  ContinueShutdown();
}

void TlsTransport::Cancel() noexcept {
  abandoned_ = true;
  inner_->Cancel();
}

// An idle connection that is closed says so with close_notify, as far as the stream takes it
// at once; one that was cancelled in the middle of something does not, so that a cut answer
// never looks whole.
void TlsTransport::Close() noexcept {
  if (!abandoned_ && !closeSent_ && recordData_ == nullptr && session_.HandshakeDone()) {
    closeSent_ = true;
    (void)session_.Shutdown();
  }
  inner_->Close();
}

void TlsTransport::Reset() noexcept { inner_->Reset(); }

// ---- steps ----------------------------------------------------------------------------------

TlsTransport::Step TlsTransport::Handshake(std::error_code& error) {
  switch (session_.Handshake().status) {
    case Status::Done:
      return Step::Done;
    case Status::WantRead:
      WaitForInput();
      return Step::Waiting;
    case Status::WantWrite:
      return Step::Waiting;  // the inner write's completion goes on
    case Status::Closed:
    case Status::Failed:
      break;
  }
  error = Failure();
  return Step::Failed;
}

// `wait`: a read that waits arms the inner transport's wait for input (TryRead never waits).
TlsTransport::Step TlsTransport::ReadStep(std::span<char> buffer, bool wait, std::size_t& count,
                                          std::error_code& error) {
  const TlsSession::Result result = session_.Read(Bytes(buffer));
  switch (result.status) {
    case Status::Done:
      count = result.count;
      return Step::Done;
    case Status::WantRead:
      if (wait) {
        WaitForInput();
      }
      return Step::Waiting;
    case Status::WantWrite:
      return Step::Waiting;  // the inner write's completion goes on
    case Status::Closed:
      error = asio::error::eof;  // with close_notify or without it: a quiet end
      return Step::Failed;
    case Status::Failed:
      break;
  }
  error = Failure();
  return Step::Failed;
}

// Hands the plaintext to the session record by record; a record that the stream cannot take
// now is offered again, the same bytes, once the inner write has completed. Pieces shorter than
// a record (a response head, a short body, the head of a longer one) share one: every record is
// a write to the socket of its own.
TlsTransport::Step TlsTransport::WriteStep(std::error_code& error) {
  while (writeIndex_ < writeCount_) {
    const asio::const_buffer& piece = writeBuffers_[writeIndex_];
    if (piece.size() == 0) {
      ++writeIndex_;
      continue;
    }
    std::span<const std::byte> plaintext(static_cast<const std::byte*>(piece.data()), piece.size());
    if (piece.size() < kRecordPlaintext && writeIndex_ + 1 < writeCount_) {
      plaintext = GatherPieces();
    }
    const TlsSession::Result result = session_.Write(plaintext);
    switch (result.status) {
      case Status::Done:
        Consume(result.count);
        continue;
      case Status::WantWrite:
        return Step::Waiting;
      case Status::WantRead:
        WaitForInput();
        return Step::Waiting;
      case Status::Closed:
      case Status::Failed:
        error = Failure();
        return Step::Failed;
    }
  }
  return Step::Done;
}

// The plaintext of one record from the pieces not yet taken, copied in order. The session
// encrypts it before its call returns, so the copy serves one call alone; a call retried
// after WantWrite gathers the same bytes again, since the pieces stay as they were.
// The buffer is kept per thread and made at the thread's first gathering, so that a thread
// that never writes TLS carries none of it (and a new thread has no record's worth of
// thread-local storage to clear).
std::span<const std::byte> TlsTransport::GatherPieces() const {
  using Record = std::array<std::byte, kRecordPlaintext>;
  thread_local const std::unique_ptr<Record> gathered = std::make_unique_for_overwrite<Record>();
  std::size_t size = 0;
  for (std::size_t index = writeIndex_; index < writeCount_ && size < gathered->size(); ++index) {
    const std::size_t take = std::min(writeBuffers_[index].size(), gathered->size() - size);
    std::memcpy(gathered->data() + size, writeBuffers_[index].data(), take);
    size += take;
  }
  return {gathered->data(), size};
}

// What the session took, from the pieces in order.
void TlsTransport::Consume(std::size_t count) noexcept {
  written_ += count;
  while (count > 0 && writeIndex_ < writeCount_) {
    asio::const_buffer& piece = writeBuffers_[writeIndex_];
    const std::size_t take = std::min(count, piece.size());
    piece += take;
    count -= take;
    if (piece.size() == 0) {
      ++writeIndex_;
    }
  }
}

void TlsTransport::WaitForInput() {
  if (!innerReadArmed_) {
    innerReadArmed_ = true;
    inner_->WaitReadable(*this);
  }
}

void TlsTransport::ContinueOpen() {
  std::error_code error;
  if (Handshake(error) == Step::Waiting) {
    return;
  }
  opening_ = false;
  owner_->OnOpened(error);
}

void TlsTransport::ContinueRead() {
  std::size_t count = 0;
  std::error_code error;
  if (ReadStep(readBuffer_, true, count, error) == Step::Waiting) {
    return;
  }
  reading_ = false;
  owner_->OnRead(error, count);
}

void TlsTransport::ContinueWrite() {
  std::error_code error;
  if (WriteStep(error) == Step::Waiting) {
    return;
  }
  writing_ = false;
  owner_->OnWritten(error, written_);
}

void TlsTransport::ContinueShutdown() noexcept {
  const TlsSession::Result result = session_.Shutdown();
  if (result.status == Status::WantWrite) {
    return;
  }
  shutdownPending_ = false;
  closeSent_ = true;
  inner_->ShutdownSend();
}

// ---- the inner transport's completions ------------------------------------------------------

void TlsTransport::OnOpened(const std::error_code& error) {
  if (!opening_) {
    return;
  }
  if (error) {
    opening_ = false;
    owner_->OnOpened(error);
    return;
  }
  ContinueOpen();
}

void TlsTransport::OnReadable(const std::error_code& error) {
  innerReadArmed_ = false;
  if (error) {
    if (opening_) {
      opening_ = false;
      owner_->OnOpened(error);
    } else if (reading_) {
      reading_ = false;
      owner_->OnRead(error, 0);
    } else if (waiting_) {
      waiting_ = false;
      owner_->OnReadable(error);
    }
    return;
  }
  if (opening_) {
    ContinueOpen();
    return;
  }
  if (writing_) {
    ContinueWrite();  // a write that needed the peer's records first
  }
  if (reading_) {
    ContinueRead();
  } else if (waiting_) {
    waiting_ = false;
    owner_->OnReadable({});
  }
}

void TlsTransport::OnRead(const std::error_code& /*error*/, std::size_t /*count*/) {
  // The inner transport is only ever asked to wait and to read at once.
}

void TlsTransport::OnWritten(const std::error_code& error, std::size_t /*count*/) {
  recordDone_ = true;
  recordError_ = error;
  if (opening_) {
    ContinueOpen();
    return;
  }
  if (shutdownPending_) {
    ContinueShutdown();
    return;
  }
  if (writing_) {
    ContinueWrite();
  } else if (reading_) {
    ContinueRead();  // a read that had to answer the peer first
  }
}

// ---- the session's records ------------------------------------------------------------------

std::size_t TlsTransport::ReadSome(std::span<std::byte> buffer, std::error_code& error) {
  const std::size_t count =
      inner_->TryRead(std::span<char>(reinterpret_cast<char*>(buffer.data()), buffer.size()), error);
  if (error == asio::error::eof) {
    error.clear();  // the session reads the end of the stream as 0 bytes
  } else if (error && error != asio::error::would_block && error != asio::error::try_again) {
    channelError_ = error;
  }
  return count;
}

std::size_t TlsTransport::WriteSome(std::span<const std::byte> buffer, std::error_code& error) {
  if (recordData_ != nullptr) {
    if (!recordDone_) {
      error = asio::error::would_block;
      return 0;
    }
    const bool same = recordData_ == buffer.data() && recordSize_ == buffer.size();
    const std::error_code failure = recordError_;
    recordData_ = nullptr;
    recordDone_ = false;
    recordError_.clear();
    if (failure) {
      channelError_ = failure;
      error = failure;
      return 0;
    }
    if (same) {
      return buffer.size();  // the inner write has sent exactly these bytes
    }
  }
  const asio::const_buffer record(buffer.data(), buffer.size());
  recordData_ = buffer.data();
  recordSize_ = buffer.size();
  recordDone_ = false;
  std::error_code innerError;
  if (inner_->Write(std::span<const asio::const_buffer>(&record, 1), *this, innerError)) {
    recordData_ = nullptr;
    if (innerError) {
      channelError_ = innerError;
      error = innerError;
      return 0;
    }
    return buffer.size();
  }
  // The inner transport now writes these bytes from the session's own buffer, which the session
  // keeps as it is until it is told that they are out.
  error = asio::error::would_block;
  return 0;
}

}  // namespace Orvane::Server
