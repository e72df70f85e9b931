/*
 * Runs the certificate search on first use and shares its result between threads.
 */
#include "server/server_certificate.h"

#include <mutex>

namespace Orvane::Server {

ServerCertificatePtr DevelopmentCertificate() {
  static std::once_flag once;
  static ServerCertificatePtr found;
  // A null result is kept too; only a search that throws runs again.
  std::call_once(once, [] { found = FindDevelopmentCertificate(std::chrono::system_clock::now()); });
  return found;
}

}  // namespace Orvane::Server
