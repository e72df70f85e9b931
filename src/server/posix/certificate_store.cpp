/*
 * Works out the certificate folder from the environment alone, without creating it or checking
 * that it exists.
 */
#include "server/posix/certificate_store.h"

#include <cstdlib>

namespace Orvane::Server {

namespace {

// Unset and empty look the same to the caller, which falls back on either.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string CertificateStoreFolder() {
  std::string base = EnvironmentValue("XDG_DATA_HOME");
  if (base.empty()) {
    const std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
      return {};
    }
    base = home + "/.local/share";
  }
  return base + "/orvane/certificates";
}

}  // namespace Orvane::Server
