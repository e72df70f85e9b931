#pragma once
// OpenSSL's objects as owning handles, and what a server certificate and a TLS context hold on
// Linux and macOS.

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

#include "server/server_certificate.h"
#include "server/tls_server_context.h"

namespace Orvane::Server {

template <class T, void (*Free)(T*)>
struct OpenSslFree {
  void operator()(T* object) const noexcept { Free(object); }
};

using X509Handle = std::unique_ptr<X509, OpenSslFree<X509, X509_free>>;
using PrivateKeyHandle = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using SslContextHandle = std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX, SSL_CTX_free>>;
using SslHandle = std::unique_ptr<SSL, OpenSslFree<SSL, SSL_free>>;

struct ServerCertificate::Native {
  X509Handle Certificate;
  PrivateKeyHandle Key;
};

struct TlsServerContext::Native {
  SslContextHandle Context;
};

}  // namespace Orvane::Server
