#include "server/server_certificate.h"

#include "server/windows/schannel_handles.h"

namespace Orvane::Server {

ServerCertificate::ServerCertificate(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}

ServerCertificate::~ServerCertificate() = default;

std::string ServerCertificate::Thumbprint() const {
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!::CertGetCertificateContextProperty(native_->Context, CERT_SHA1_HASH_PROP_ID, hash, &size)) {
    return {};
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (DWORD i = 0; i < size; ++i) {
    text += kHex[hash[i] >> 4];
    text += kHex[hash[i] & 0xF];
  }
  return text;
}

// The system's own TLS does not serve yet: no certificate is offered to it.
ServerCertificatePtr FindDevelopmentCertificate(std::chrono::system_clock::time_point /*now*/) { return nullptr; }

}  // namespace Orvane::Server
