#pragma once
// What a server certificate holds on Windows: the certificate's context in the system's store,
// which also leads to its private key.

#include <windows.h>
#include <wincrypt.h>

#include "server/server_certificate.h"

namespace Orvane::Server {

struct ServerCertificate::Native {
  explicit Native(PCCERT_CONTEXT context) noexcept : Context(context) {}
  ~Native() {
    if (Context != nullptr) {
      ::CertFreeCertificateContext(Context);
    }
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  PCCERT_CONTEXT Context;
};

}  // namespace Orvane::Server
