#pragma once
// A server certificate with its private key, held in the form that the system's TLS takes, and
// the lookup of the development certificate: the certificate that an "https" endpoint serves
// when nothing names another.
//
// The store is the current user's: on Linux and macOS the folder
// $XDG_DATA_HOME/orvane/certificates ($HOME/.local/share/orvane/certificates when XDG_DATA_HOME
// is unset or empty), whose files each hold a PEM certificate followed by its unencrypted PEM
// private key, taken in the byte order of their names; on Windows the current user's "My"
// store, in its own order.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace Orvane::Server {

// The extension that marks a certificate as the development certificate.
inline constexpr std::string_view kDevelopmentCertificateOid = "1.3.6.1.4.1.311.84.1.1";

class ServerCertificate {
 public:
  struct Native;  // the system's own handles of the certificate and its key
  explicit ServerCertificate(std::unique_ptr<Native> native) noexcept;
  ~ServerCertificate();
  ServerCertificate(const ServerCertificate&) = delete;
  ServerCertificate& operator=(const ServerCertificate&) = delete;

  const Native& Handles() const noexcept { return *native_; }
  // The SHA-1 hash of the certificate's DER form in upper-case hexadecimal digits, the
  // certificate's thumbprint as the systems' tools show it.
  std::string Thumbprint() const;

 private:
  std::unique_ptr<Native> native_;
};

using ServerCertificatePtr = std::shared_ptr<const ServerCertificate>;

// The first certificate of the store that carries the development extension, whose validity
// period includes `now` (not-before at or before it, not-after at or after it) and whose
// private key is there and belongs to it (on Windows: can be exported). Entries that cannot be
// read or parsed are passed over. Null when there is none.
ServerCertificatePtr FindDevelopmentCertificate(std::chrono::system_clock::time_point now);

// The same at the current time, looked up at most once per process: at the first call.
ServerCertificatePtr DevelopmentCertificate();

}  // namespace Orvane::Server
