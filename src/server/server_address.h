#pragma once
// Listening address entries: where they come from, and how one entry is read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Server {

enum class EndpointKind {
  Localhost,   // "localhost": 127.0.0.1 and [::1] on the same port
  Ip,          // an IPv4 address or a bracketed IPv6 address
  AnyAddress,  // any other host name ("*", "+", a machine name): [::] dual mode, else 0.0.0.0
  UnixSocket,  // "unix:/...": refused by the socket transport when bound
};

struct ServerAddress {
  std::string Scheme;  // "http" or "https", as written
  std::string Host;    // as written; for Ip the address without brackets
  int Port = 0;
  bool IsTls = false;
  EndpointKind Kind = EndpointKind::AnyAddress;
};

// The entries of "urls", or of "server.urls" when "urls" has no value: split at ";", empty
// pieces dropped, the others exactly as written. Empty when neither has a value.
std::vector<std::string> AddressEntriesFromSettings(const std::optional<std::string>& urls,
                                                    const std::optional<std::string>& serverUrls);

// Reads one entry. Throws FormatException ("Invalid url: '...'"), InvalidOperationException
// (scheme, path base, dynamic localhost port) or ArgumentOutOfRangeException (port, parameter
// "port") with the exact texts of the server. Whether an "https" entry has its certificate is
// the binder's question.
ServerAddress ParseServerAddress(std::string_view entry);

// "http://localhost:5000", "http://127.0.0.1:8080", "http://[::1]:8080", "http://[::]:5000".
std::string DisplayName(std::string_view scheme, std::string_view address, int port, bool isIpv6);

}  // namespace Orvane::Server
