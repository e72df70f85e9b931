#pragma once
// What an "https" endpoint serves with: its certificate and the TLS settings, made once per
// endpoint into the system's TLS context that every connection of the endpoint shares.
//
// TLS 1.2 only: TLS 1.1 is deprecated as unsafe (RFC 8996) and TLS 1.3 is not offered. No
// client certificate is asked for, and no renegotiation is taken. HTTP/1.1 only: a client that
// offers "http/1.1" among its ALPN protocols gets it, any other offer gets no ALPN answer
// (RFC 7301, 3.2).

#include <chrono>
#include <memory>

#include "server/server_certificate.h"

namespace Orvane::Server {

struct TlsServerSettings {
  ServerCertificatePtr Certificate;
  // From the connection's accept to the end of the handshake; then the connection is dropped.
  std::chrono::milliseconds HandshakeTimeout{10'000};
};

class TlsServerContext {
 public:
  struct Native;  // the system's own context
  // Throws when the system's TLS refuses the certificate or its key.
  explicit TlsServerContext(TlsServerSettings settings);
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext&) = delete;
  TlsServerContext& operator=(const TlsServerContext&) = delete;

  const TlsServerSettings& Settings() const noexcept { return settings_; }
  const Native& Handles() const noexcept { return *native_; }

 private:
  TlsServerSettings settings_;
  std::unique_ptr<Native> native_;
};

}  // namespace Orvane::Server
