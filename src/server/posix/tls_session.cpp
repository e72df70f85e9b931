#include "server/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>

#include "server/asio_includes.h"

#include "server/posix/openssl_handles.h"

namespace Orvane::Server {

struct TlsSession::Native {
  SslHandle Ssl;
  Channel* Records = nullptr;
  std::error_code ChannelError;  // the channel's last failure other than would_block
  bool Fatal = false;            // after a fatal error OpenSSL's session must not be used again
};

namespace {

bool WouldBlock(const std::error_code& error) {
  return error == asio::error::would_block || error == asio::error::try_again;
}

TlsSession::Native& Owner(BIO* bio) { return *static_cast<TlsSession::Native*>(BIO_get_data(bio)); }

// 1 when the channel moved bytes; 0 when it would block (with the retry flag that tells
// OpenSSL so) or failed.
int ChannelOutcome(BIO* bio, const std::error_code& error, bool reading) {
  if (WouldBlock(error)) {
    if (reading) {
      BIO_set_retry_read(bio);
    } else {
      BIO_set_retry_write(bio);
    }
    return 0;
  }
  if (error) {
    Owner(bio).ChannelError = error;
    return 0;
  }
  return 1;
}

int ChannelRead(BIO* bio, char* data, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  std::error_code error;
  *read = Owner(bio).Records->ReadSome(std::span<std::byte>(reinterpret_cast<std::byte*>(data), size), error);
  // 0 bytes without an error: the end of the stream.
  return ChannelOutcome(bio, error, true) == 1 && *read > 0 ? 1 : 0;
}

int ChannelWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  std::error_code error;
  *written =
      Owner(bio).Records->WriteSome(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), error);
  return ChannelOutcome(bio, error, false);
}

long ChannelControl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
  // Records go straight to the channel: there is nothing to flush.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int ChannelCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* ChannelMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvane record channel");
    if (made != nullptr) {
      BIO_meth_set_read_ex(made, ChannelRead);
      BIO_meth_set_write_ex(made, ChannelWrite);
      BIO_meth_set_ctrl(made, ChannelControl);
      BIO_meth_set_create(made, ChannelCreate);
    }
    return made;
  }();
  return method;
}

// What an OpenSSL call's result means for the caller.
TlsSession::Result Outcome(TlsSession::Native& native, int result, std::size_t count) {
  if (result > 0) {
    return {TlsSession::Status::Done, count};
  }
  const int error = SSL_get_error(native.Ssl.get(), result);
  TlsSession::Status status = TlsSession::Status::Failed;
  switch (error) {
    case SSL_ERROR_WANT_READ:
      return {TlsSession::Status::WantRead, 0};
    case SSL_ERROR_WANT_WRITE:
      return {TlsSession::Status::WantWrite, 0};
    case SSL_ERROR_ZERO_RETURN:
      status = TlsSession::Status::Closed;  // close_notify
      break;
    case SSL_ERROR_SYSCALL:
      native.Fatal = true;
      status = native.ChannelError ? TlsSession::Status::Failed : TlsSession::Status::Closed;
      break;
    case SSL_ERROR_SSL:
      native.Fatal = true;
      // The peer closed the stream without close_notify: a quiet end like any other close.
      status = ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING ? TlsSession::Status::Closed
                                                                                      : TlsSession::Status::Failed;
      break;
    default:
      native.Fatal = true;
      break;
  }
  ERR_clear_error();
  return {status, 0};
}

}  // namespace

TlsSession::TlsSession(const TlsServerContext& context, Channel& channel) : native_(std::make_unique<Native>()) {
  native_->Records = &channel;
  native_->Ssl.reset(SSL_new(context.Handles().Context.get()));
  BIO* bio = ChannelMethod() != nullptr ? BIO_new(ChannelMethod()) : nullptr;
  if (!native_->Ssl || bio == nullptr) {
    BIO_free(bio);
    ERR_clear_error();
    throw std::bad_alloc();
  }
  BIO_set_data(bio, native_.get());
  SSL_set_bio(native_->Ssl.get(), bio, bio);  // the session owns the BIO from here
  SSL_set_accept_state(native_->Ssl.get());
}

TlsSession::~TlsSession() = default;

TlsSession::Result TlsSession::Handshake() {
  if (native_->Fatal) {
    return {Status::Failed, 0};
  }
  ERR_clear_error();
  return Outcome(*native_, SSL_do_handshake(native_->Ssl.get()), 0);
}

bool TlsSession::HandshakeDone() const noexcept { return SSL_is_init_finished(native_->Ssl.get()) == 1; }

TlsSession::Result TlsSession::Read(std::span<std::byte> buffer) {
  if (native_->Fatal) {
    return {Status::Failed, 0};
  }
  ERR_clear_error();
  std::size_t count = 0;
  const int result = SSL_read_ex(native_->Ssl.get(), buffer.data(), buffer.size(), &count);
  return Outcome(*native_, result, count);
}

TlsSession::Result TlsSession::Write(std::span<const std::byte> buffer) {
  if (native_->Fatal) {
    return {Status::Failed, 0};
  }
  if (buffer.empty()) {
    return {Status::Done, 0};
  }
  ERR_clear_error();
  std::size_t count = 0;
  const int result = SSL_write_ex(native_->Ssl.get(), buffer.data(), buffer.size(), &count);
  return Outcome(*native_, result, count);
}

TlsSession::Result TlsSession::Shutdown() {
  if (native_->Fatal || !HandshakeDone()) {
    return {Status::Failed, 0};
  }
  ERR_clear_error();
  // 0: our close_notify is out and the peer's has not come, which the server does not wait for.
  const int result = SSL_shutdown(native_->Ssl.get());
  return result >= 0 ? Result{Status::Done, 0} : Outcome(*native_, result, 0);
}

bool TlsSession::HasBufferedInput() const noexcept { return SSL_has_pending(native_->Ssl.get()) == 1; }

std::string TlsSession::NegotiatedProtocol() const {
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(native_->Ssl.get(), &protocol, &length);
  return std::string(reinterpret_cast<const char*>(protocol), length);
}

}  // namespace Orvane::Server
