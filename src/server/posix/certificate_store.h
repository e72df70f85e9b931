#pragma once
// Where the current user's certificates are kept on Linux and macOS.

#include <string>

namespace Orvane::Server {

// $XDG_DATA_HOME/orvane/certificates, or $HOME/.local/share/orvane/certificates when
// XDG_DATA_HOME is unset or empty; "" when HOME is unset or empty as well.
std::string CertificateStoreFolder();

}  // namespace Orvane::Server
