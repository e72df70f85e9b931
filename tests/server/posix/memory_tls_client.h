#pragma once
// A TLS client for the server's tests whose records live in memory: the test says how they
// reach the server and how the server's records come back.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <functional>
#include <string>
#include <string_view>

#include "server/posix/openssl_handles.h"

namespace Orvane::Server::Testing {

class MemoryTlsClient {
 public:
  struct Link {
    std::function<void(std::string_view)> ToServer;
    std::function<std::string()> FromServer;  // what the server has written since, taken out
    std::function<void()> Run = [] {};        // lets the server act on what it got
  };

  explicit MemoryTlsClient(Link link) : link_(std::move(link)) {
    context_.reset(SSL_CTX_new(TLS_client_method()));
    ssl_.reset(SSL_new(context_.get()));
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl_.get(), in_, out_);
    SSL_set_connect_state(ssl_.get());
  }

  // One step of the handshake and the records it moves; true once the client is done.
  bool HandshakeStep() {
    const int result = SSL_do_handshake(ssl_.get());
    Pump();
    ERR_clear_error();
    return result == 1;
  }
  bool Handshake() {
    for (int round = 0; round < 20; ++round) {
      if (HandshakeStep()) {
        return true;
      }
    }
    return false;
  }
  // One record per call.
  void Write(std::string_view text) {
    std::size_t written = 0;
    SSL_write_ex(ssl_.get(), text.data(), text.size(), &written);
    Pump();
  }
  // What has arrived, decrypted; `closeNotified` tells whether close_notify came after it.
  std::string Read() {
    Pump();
    std::string text;
    char buffer[4096];
    std::size_t count = 0;
    while (SSL_read_ex(ssl_.get(), buffer, sizeof buffer, &count) == 1) {
      text.append(buffer, count);
    }
    closeNotified = closeNotified || SSL_get_error(ssl_.get(), 0) == SSL_ERROR_ZERO_RETURN;
    ERR_clear_error();
    return text;
  }
  void CloseNotify() {
    SSL_shutdown(ssl_.get());
    Pump();
  }
  // Moves the records both ways, a few rounds, letting the server act in between.
  void Pump() {
    for (int round = 0; round < 4; ++round) {
      char buffer[4096];
      int count = 0;
      while ((count = BIO_read(out_, buffer, sizeof buffer)) > 0) {
        link_.ToServer(std::string_view(buffer, static_cast<std::size_t>(count)));
      }
      link_.Run();
      const std::string answer = link_.FromServer();
      BIO_write(in_, answer.data(), static_cast<int>(answer.size()));
    }
  }

  bool closeNotified = false;

 private:
  Link link_;
  SslContextHandle context_;
  SslHandle ssl_;
  BIO* in_ = nullptr;
  BIO* out_ = nullptr;
};

}  // namespace Orvane::Server::Testing
