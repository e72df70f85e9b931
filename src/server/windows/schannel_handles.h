#pragma once
// What a server certificate and a TLS context hold on Windows: the certificate's context in the
// system's store, which also leads to its private key, the system TLS's server credentials, and
// one connection's security context with the records on their way.

#include <cstddef>
#include <string>
#include <vector>

#include <windows.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>

#include "server/server_certificate.h"
#include "server/tls_server_context.h"
#include "server/tls_session.h"

namespace Orvane::Server {

// The system's own marks of a handle that holds nothing, without its macros' casts.
inline void InvalidateHandle(SecHandle& handle) noexcept { handle.dwLower = handle.dwUpper = ~ULONG_PTR{0}; }
inline bool IsValidHandle(const SecHandle& handle) noexcept {
  return handle.dwLower != ~ULONG_PTR{0} && handle.dwUpper != ~ULONG_PTR{0};
}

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

struct TlsServerContext::Native {
  Native() noexcept { InvalidateHandle(Credentials); }
  ~Native() {
    if (IsValidHandle(Credentials)) {
      ::FreeCredentialsHandle(&Credentials);
    }
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  CredHandle Credentials;
};

struct TlsSession::Native {
  Native() noexcept { InvalidateHandle(Context); }
  ~Native() {
    if (IsValidHandle(Context)) {
      ::DeleteSecurityContext(&Context);
    }
  }
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  CredHandle* Credentials = nullptr;
  Channel* Records = nullptr;
  CtxtHandle Context;
  SecPkgContext_StreamSizes Sizes{};
  std::vector<std::byte> Incoming;  // records read from the channel and not yet taken
  bool IncomingIncomplete = false;  // the records in Incoming end in the middle of one
  std::vector<std::byte> Outgoing;  // records made and not yet all written
  std::size_t OutgoingSent = 0;
  std::size_t OutgoingCovers = 0;  // the caller's bytes that the record in Outgoing carries
  std::vector<std::byte> Plain;    // decrypted bytes not yet read
  std::size_t PlainRead = 0;
  std::string Protocol;
  SECURITY_STATUS LastStatus = SEC_E_OK;  // the system's answer to the last failed call
  bool Done = false;
  bool PeerClosed = false;
  bool CloseMade = false;
  bool Fatal = false;
};

}  // namespace Orvane::Server
