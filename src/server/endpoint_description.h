#pragma once
// What a listening socket's endpoint says about the connections it accepts. It travels from
// the binding through the accept loop to every connection.

#include <chrono>
#include <memory>

#include "server/tls_server_context.h"

namespace Orvane::Server {

struct EndpointDescription {
  // Scheme "https": the context that the connection's stream is encrypted with (TLS); it
  // opens with a handshake. Null for plain HTTP.
  std::shared_ptr<const TlsServerContext> Tls;
  // How long the handshake of a TLS connection may take before the connection is dropped.
  std::chrono::milliseconds HandshakeTimeout{10'000};
};

}  // namespace Orvane::Server
