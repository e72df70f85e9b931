/*
 * Checks what a TlsServerContext agrees to by running real OpenSSL handshakes against it in
 * memory, with no socket or connection code. A development certificate is made in a temporary
 * folder and given to the context; a client and a server SSL are then joined by a BIO pair and
 * driven in turns. Handshake does this for one client offer and reports the result, which the
 * first test compares with a table. The renegotiation test drives the two sides itself, because it
 * needs the session after the handshake.
 */
#include "server/tls_server_context.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "server/posix/openssl_handles.h"
#include "testing/scoped_environment.h"
#include "testing/temp_folder.h"
#include "testing/test_certificates.h"

namespace Orvane::Server {
namespace {

using Testing::ScopedEnvironmentVariable;
using Testing::TempFolder;

// The environment variable is a local, so the lookup has to happen before the function returns.
// Callers check the result for null before they build a context from it.
ServerCertificatePtr MadeDevelopmentCertificate(const TempFolder& home) {
  ScopedEnvironmentVariable xdg("XDG_DATA_HOME", home.Path("data"));
  Testing::MakeCertificate(home.MakeFolder("scratch"), home.Path("data/orvane/certificates/dev.pem"));
  return FindDevelopmentCertificate(std::chrono::system_clock::now());
}

// The default offer limits nothing: zero versions leave the range to the library, and an empty
// alpn means that the client sends no protocol list.
struct ClientOffer {
  int minVersion = 0;  // 0: the library's range
  int maxVersion = 0;
  std::string alpn;  // in the wire form: length-prefixed names
};

// The version and the protocol are filled in only when the rounds end without a fatal error, so
// they say nothing about a refused handshake.
struct HandshakeOutcome {
  bool done = false;
  int version = 0;
  std::string alpn;
  bool certificateRequested = false;
};

// OpenSSL calls this when the server asks for a client certificate. The app data must already
// point to a bool by then, so it is set before the handshake starts.
int NoteCertificateRequest(SSL* ssl, X509** /*certificate*/, EVP_PKEY** /*key*/) {
  *static_cast<bool*>(SSL_get_app_data(ssl)) = true;
  return 0;  // the client has none
}

// A client and the server's side of one connection, joined by a pair of memory buffers.
void Join(SSL* client, SSL* server) {
  BIO* clientEnd = nullptr;
  BIO* serverEnd = nullptr;
  // What one end writes, the other end reads; a size of 0 picks the library's default buffer.
  BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0);
  // The same BIO serves for reading and writing. SSL_set_bio takes over its one reference, so each
  // SSL frees its own end and nothing is freed here.
  SSL_set_bio(client, clientEnd, clientEnd);
  SSL_set_bio(server, serverEnd, serverEnd);
  SSL_set_connect_state(client);
  SSL_set_accept_state(server);
}

HandshakeOutcome Handshake(const TlsServerContext& context, const ClientOffer& offer) {
  HandshakeOutcome outcome;
  SslContextHandle clientContext(SSL_CTX_new(TLS_client_method()));
  SSL_CTX_set_security_level(clientContext.get(), 0);  // so that the client can offer TLS 1.1 at all
  // A refusal has to come from the server. If the client's own library held back the old versions,
  // the refused rows would pass without the server having decided anything.
  SSL_CTX_set_cipher_list(clientContext.get(), "DEFAULT@SECLEVEL=0");
  SSL_CTX_set_min_proto_version(clientContext.get(), offer.minVersion);
  SSL_CTX_set_max_proto_version(clientContext.get(), offer.maxVersion);
  SSL_CTX_set_client_cert_cb(clientContext.get(), NoteCertificateRequest);
  if (!offer.alpn.empty()) {
    SSL_CTX_set_alpn_protos(clientContext.get(), reinterpret_cast<const unsigned char*>(offer.alpn.data()),
                            static_cast<unsigned int>(offer.alpn.size()));
  }
  SslHandle client(SSL_new(clientContext.get()));
  SslHandle server(SSL_new(context.Handles().Context.get()));
  // The callback writes straight into outcome, which is declared before the client and so outlives
  // it.
  SSL_set_app_data(client.get(), &outcome.certificateRequested);
  Join(client.get(), server.get());
  bool clientDone = false;
  bool serverDone = false;
  // Each side goes as far as it can and then wants the other's next messages, so they take turns.
  // The bound ends a handshake that makes no progress, which then counts as not done.
  for (int round = 0; round < 20 && !(clientDone && serverDone); ++round) {
    for (SSL* side : {client.get(), server.get()}) {
      const int result = SSL_do_handshake(side);
      const int error = SSL_get_error(side, result);
      // Wanting to read or write only means that it is the other side's turn. Any other error is a
      // refusal, and outcome.done is still false.
      if (result != 1 && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        return outcome;
      }
      (side == client.get() ? clientDone : serverDone) = result == 1;
    }
  }
  outcome.done = clientDone && serverDone;
  outcome.version = SSL_version(server.get());
  const unsigned char* chosen = nullptr;
  unsigned int length = 0;
  // Without an agreed protocol the length is 0, and outcome.alpn becomes empty. That is how the
  // row offering h2 alone sees a handshake that succeeds with no protocol chosen.
  SSL_get0_alpn_selected(client.get(), &chosen, &length);
  outcome.alpn.assign(reinterpret_cast<const char*>(chosen), length);
  return outcome;
}

TEST(TlsServerContextTest, OffersTls12AloneHttp11AloneAndAsksNoClientCertificate) {
  TempFolder home;
  const ServerCertificatePtr certificate = MadeDevelopmentCertificate(home);
  ASSERT_NE(certificate, nullptr);
  const TlsServerContext context(TlsServerSettings{certificate});
  // Each name follows its length in one byte: 1 + 2 for h2 and 1 + 8 for http/1.1 make 12 bytes.
  const std::string h2AndHttp11("\x02h2\x08http/1.1", 12);
  const struct {
    const char* name;
    ClientOffer offer;
    bool done;
    std::string alpn;
  } rows[] = {
      {"any version: TLS 1.2", {}, true, ""},
      {"TLS 1.2 exactly", {TLS1_2_VERSION, TLS1_2_VERSION, ""}, true, ""},
      {"TLS 1.1 refused", {TLS1_1_VERSION, TLS1_1_VERSION, ""}, false, ""},
      {"TLS 1.0 refused", {TLS1_VERSION, TLS1_VERSION, ""}, false, ""},
      {"TLS 1.3 alone refused", {TLS1_3_VERSION, TLS1_3_VERSION, ""}, false, ""},
      {"h2 and http/1.1 offered: http/1.1", {0, 0, h2AndHttp11}, true, "http/1.1"},
      {"h2 alone offered: no answer", {0, 0, std::string("\x02h2", 3)}, true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HandshakeOutcome outcome = Handshake(context, row.offer);
    EXPECT_EQ(outcome.done, row.done);
    if (row.done) {
      EXPECT_EQ(outcome.version, TLS1_2_VERSION);
      EXPECT_EQ(outcome.alpn, row.alpn);
      EXPECT_FALSE(outcome.certificateRequested);
    }
  }
}

// A client that asks for a second handshake on an established session (RFC 5246, 7.4.1.1) is
// refused, also where the system's TLS configuration would allow it.
TEST(TlsServerContextTest, RefusesRenegotiation) {
  TempFolder home;
  const ServerCertificatePtr certificate = MadeDevelopmentCertificate(home);
  ASSERT_NE(certificate, nullptr);
  const TlsServerContext context(TlsServerSettings{certificate});
  SslContextHandle clientContext(SSL_CTX_new(TLS_client_method()));
  SslHandle client(SSL_new(clientContext.get()));
  SslHandle server(SSL_new(context.Handles().Context.get()));
  SSL_set_options(server.get(), SSL_OP_ALLOW_CLIENT_RENEGOTIATION);  // as a system configuration may set
  Join(client.get(), server.get());
  // The first handshake must be complete on both sides, or the later failure could be that of an
  // ordinary handshake.
  for (int round = 0; round < 20 && !(SSL_is_init_finished(client.get()) && SSL_is_init_finished(server.get()));
       ++round) {
    SSL_do_handshake(client.get());
    SSL_do_handshake(server.get());
  }
  ASSERT_TRUE(SSL_is_init_finished(client.get()) && SSL_is_init_finished(server.get()));
  // This only marks the session for renegotiation; the ClientHello goes out with the next
  // SSL_do_handshake. The call can succeed because the session is TLS 1.2: TLS 1.3 has no
  // renegotiation.
  ASSERT_EQ(SSL_renegotiate(client.get()), 1);
  int clientResult = 0;
  for (int round = 0; round < 20 && clientResult != 1; ++round) {
    clientResult = SSL_do_handshake(client.get());
    const int error = SSL_get_error(client.get(), clientResult);
    if (clientResult != 1 && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      break;
    }
    char byte = 0;
    std::size_t count = 0;
    // OpenSSL handles handshake records inside a read, so this is where the server meets the
    // request. No application data is expected, and the result is ignored.
    SSL_read_ex(server.get(), &byte, 1, &count);  // the server takes the client's records
  }
  // A failed call leaves entries in the thread's error queue, where they could mislead
  // SSL_get_error in a later test.
  ERR_clear_error();
  EXPECT_NE(clientResult, 1) << "the second handshake was carried out";
}

TEST(TlsServerContextTest, NeedsACertificate) {
  EXPECT_THROW(TlsServerContext(TlsServerSettings{}), Core::ArgumentNullException);
}

}  // namespace
}  // namespace Orvane::Server
