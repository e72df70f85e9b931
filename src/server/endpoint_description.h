#pragma once
// What a listening socket's endpoint says about the connections it accepts. It travels from
// the binding through the accept loop to every connection.

#include <chrono>

namespace Orvane::Server {

struct EndpointDescription {
  // Scheme "https": the connection's stream is encrypted (TLS) and opens with a handshake.
  bool UsesTls = false;
  // How long the handshake of a TLS connection may take before the connection is dropped.
  std::chrono::milliseconds HandshakeTimeout{10'000};
};

}  // namespace Orvane::Server
