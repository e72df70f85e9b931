/*
 * Acquires the system TLS's server credentials for one certificate, limited to TLS 1.2 and strong
 * cryptography, when the context is built; sessions then borrow the handle. A missing or refused
 * certificate ends construction with an exception.
 */
#include "server/tls_server_context.h"

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "server/windows/schannel_handles.h"

namespace Orvane::Server {

TlsServerContext::TlsServerContext(TlsServerSettings settings)
    : settings_(std::move(settings)), native_(std::make_unique<Native>()) {
  if (!settings_.Certificate) {
    throw Core::ArgumentNullException("certificate");
  }
  PCCERT_CONTEXT certificate = settings_.Certificate->Handles().Context;
  SCHANNEL_CRED credentials{};
  credentials.dwVersion = SCHANNEL_CRED_VERSION;
  credentials.cCreds = 1;
  credentials.paCred = &certificate;
  credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_SERVER;
  credentials.dwFlags = SCH_USE_STRONG_CRYPTO;
  TimeStamp expiry;
  wchar_t package[] = UNISP_NAME_W;
  const SECURITY_STATUS status = ::AcquireCredentialsHandleW(
      nullptr, package, SECPKG_CRED_INBOUND, nullptr, &credentials, nullptr, nullptr, &native_->Credentials, &expiry);
  if (status != SEC_E_OK) {
    // The members are still destroyed when the constructor throws, so the handle is marked as
    // holding nothing and Native's destructor does not free it.
    InvalidateHandle(native_->Credentials);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw Core::InvalidOperationException(std::string("The server certificate could not be used: ") + code);
  }
}

TlsServerContext::~TlsServerContext() = default;

}  // namespace Orvane::Server
