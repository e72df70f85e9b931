#include "server/tls_server_context.h"

#include "core/errors.h"
#include "server/windows/schannel_handles.h"

namespace Orvane::Server {

struct TlsServerContext::Native {};

TlsServerContext::TlsServerContext(TlsServerSettings settings) : settings_(std::move(settings)) {
  throw Core::NotSupportedException("TLS is not available on this system.");
}

TlsServerContext::~TlsServerContext() = default;

}  // namespace Orvane::Server
