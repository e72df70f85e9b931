#include "server/tls_server_context.h"

#include <openssl/err.h>

#include <string>
#include <string_view>

#include "core/errors.h"
#include "server/posix/openssl_handles.h"

namespace Orvane::Server {

namespace {

// ALPN's protocol name of HTTP/1.1 (RFC 7301, 6).
constexpr std::string_view kHttp11 = "http/1.1";

// RFC 7301, 3.2: among the client's protocols only "http/1.1" is taken; without it the server
// answers with no ALPN extension and the client decides.
int SelectHttp11(SSL* /*ssl*/, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                 unsigned int inLength, void* /*arg*/) {
  for (unsigned int i = 0; i < inLength;) {
    const unsigned int length = in[i];
    if (i + 1 + length > inLength) {
      break;
    }
    if (std::string_view(reinterpret_cast<const char*>(in + i + 1), length) == kHttp11) {
      *out = in + i + 1;
      *outLength = static_cast<unsigned char>(length);
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + length;
  }
  return SSL_TLSEXT_ERR_NOACK;
}

[[noreturn]] void ThrowTlsError(std::string_view what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  char text[256] = {};
  if (code != 0) {
    ERR_error_string_n(code, text, sizeof text);
  }
  throw Core::InvalidOperationException(std::string(what) + (code != 0 ? std::string(": ") + text : std::string()));
}

}  // namespace

TlsServerContext::TlsServerContext(TlsServerSettings settings)
    : settings_(std::move(settings)), native_(std::make_unique<Native>()) {
  if (!settings_.Certificate) {
    throw Core::ArgumentNullException("certificate");
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) {
    ThrowTlsError("The TLS context could not be created");
  }
  native_->Context.reset(context);
  const auto& certificate = settings_.Certificate->Handles();
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) != 1) {
    ThrowTlsError("The TLS protocol versions could not be set");
  }
  if (SSL_CTX_use_certificate(context, certificate.Certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, certificate.Key.get()) != 1 || SSL_CTX_check_private_key(context) != 1) {
    ThrowTlsError("The server certificate could not be used");
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  // No second handshake on an established session (RFC 5246, 7.4.1.1, RFC 5746): whatever the
  // system's TLS configuration allows, a client's renegotiation is refused with a
  // no_renegotiation alert, so that nobody can make the server repeat the key exchange at will.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_alpn_select_cb(context, SelectHttp11, nullptr);
  // Writes may end after any whole record, as a stream's write does; an idle connection
  // gives its record buffers back.
  SSL_CTX_set_mode(context,
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
}

TlsServerContext::~TlsServerContext() = default;

}  // namespace Orvane::Server
