#include "server/tls_session.h"

#include "core/errors.h"

namespace Orvane::Server {

struct TlsSession::Native {};

TlsSession::TlsSession(const TlsServerContext& /*context*/, Channel& /*channel*/) {
  throw Core::NotSupportedException("TLS is not available on this system.");
}

TlsSession::~TlsSession() = default;

TlsSession::Result TlsSession::Handshake() { return {Status::Failed, 0}; }
bool TlsSession::HandshakeDone() const noexcept { return false; }
TlsSession::Result TlsSession::Read(std::span<std::byte> /*buffer*/) { return {Status::Failed, 0}; }
TlsSession::Result TlsSession::Write(std::span<const std::byte> /*buffer*/) { return {Status::Failed, 0}; }
TlsSession::Result TlsSession::Shutdown() { return {Status::Failed, 0}; }
bool TlsSession::HasBufferedInput() const noexcept { return false; }
std::string TlsSession::NegotiatedProtocol() const { return {}; }

}  // namespace Orvane::Server
