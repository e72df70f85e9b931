#pragma once
// What a listening socket's endpoint says about the connections it accepts. It travels from
// the binding through the accept loop to every connection.

#include <memory>

#include "server/tls_server_context.h"

namespace Orvane::Server {

struct EndpointDescription {
  // Scheme "https": the context that the connection's stream is encrypted with (TLS), with the
  // time that its opening handshake may take. Null for plain HTTP.
  std::shared_ptr<const TlsServerContext> Tls;
};

}  // namespace Orvane::Server
