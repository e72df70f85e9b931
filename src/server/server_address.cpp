#include "server/server_address.h"

#include <asio/ip/address_v4.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/errors.h"
#include "core/split.h"
#include "core/text.h"
#include "http/ip_literal.h"

namespace Orvane::Server {

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kUnixPrefix = "unix:/";
constexpr std::int64_t kPortLimit = 65535;

constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A whole number with an optional sign and blanks around it (" 8080 ", "+80", "-1"). Digits
// beyond what a port can hold saturate, so that a long number still counts as a number and is
// refused as an out-of-range port instead of turning the authority into a host name.
std::optional<std::int64_t> ReadWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t digitsStart = i;
  std::int64_t number = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits stop counting once the number has passed 65535: "655350000" stays at 655350, still
    // out of range. The value can reach 655359 at most, so it cannot overflow, while the loop goes
    // on to consume the remaining digits.
    if (number <= kPortLimit) {
      number = number * 10 + (text[i] - '0');
    }
    ++i;
  }
  // Blanks or a sign without digits are not a number.
  if (i == digitsStart) {
    return std::nullopt;
  }
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  if (i != text.size()) {
    return std::nullopt;
  }
  return negative ? -number : number;
}

bool IsIpv4Literal(std::string_view host) {
  // Four dotted decimal parts, on every system: some systems' parsers also take short forms
  // such as "127.1", which would make such a host an IP endpoint there only.
  int parts = 0;
  // The bound is <= so that an empty part after a trailing dot is still seen: "1.2.3." reaches
  // start == size and is refused. After a last part that is not empty, start becomes size + 1 and
  // the loop ends.
  for (std::size_t start = 0; start <= host.size(); ++parts) {
    const std::size_t end = std::min(host.find('.', start), host.size());
    const std::string_view part = host.substr(start, end - start);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    start = end + 1;
  }
  if (parts != 4) {
    return false;
  }
  // The shape is right by now; the library parser refuses what remains, such as a part above 255.
  asio::error_code error;
  (void)asio::ip::make_address_v4(std::string(host), error);
  return !error;
}

// An IPv6 address, with a zone after "%" for the link-local addresses that need one
// ("fe80::1%eth0"), which the binding hands on to the system.
bool IsIpv6Literal(std::string_view host) {
  const std::size_t percent = host.find('%');
  if (percent != std::string_view::npos && percent + 1 == host.size()) {
    return false;
  }
  return Http::IsIpv6Address(host.substr(0, percent));
}

[[noreturn]] void ThrowInvalidUrl(std::string_view entry) {
  throw Core::FormatException("Invalid url: '" + std::string(entry) + "'");
}

}  // namespace

std::vector<std::string> AddressEntriesFromSettings(const std::optional<std::string>& urls,
                                                    const std::optional<std::string>& serverUrls) {
  // An empty urls counts as unset and gives way to serverUrls. Binding a reference avoids copying
  // the chosen string.
  const std::optional<std::string>& chosen = (urls && !urls->empty()) ? urls : serverUrls;
  if (!chosen) {
    return {};
  }
  return Core::SplitDroppingEmpty(*chosen, ';');
}

ServerAddress ParseServerAddress(std::string_view entry) {
  const std::size_t schemeEnd = entry.find(kSchemeSeparator);
  if (schemeEnd == std::string_view::npos) {
    ThrowInvalidUrl(entry);
  }
  ServerAddress address;
  address.Scheme = std::string(entry.substr(0, schemeEnd));
  const bool isHttps = Core::EqualsIgnoreCase(address.Scheme, "https");
  const bool isHttp = Core::EqualsIgnoreCase(address.Scheme, "http");

  const std::string_view rest = entry.substr(schemeEnd + kSchemeSeparator.size());
  const bool isUnixSocket = Core::StartsWithIgnoreCase(rest, kUnixPrefix);
  // A socket path holds "/" itself, so for "unix:/" the whole rest is the host: no port and no
  // path base to split off.
  const std::size_t authorityEnd = isUnixSocket ? rest.size() : std::min(rest.find('/'), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);

  std::string_view host = authority;
  std::int64_t port = isHttps ? 443 : 80;
  if (!isUnixSocket) {
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      if (const auto number = ReadWholeNumber(authority.substr(colon + 1))) {
        host = authority.substr(0, colon);
        port = *number;
      }
    }
  }
  if (host.empty()) {
    ThrowInvalidUrl(entry);
  }

  std::string_view pathBase = rest.substr(authorityEnd);
  if (!pathBase.empty() && pathBase.back() == '/') {
    pathBase.remove_suffix(1);
  }

  if (!isHttp && !isHttps) {
    throw Core::InvalidOperationException("Unrecognized scheme in server address '" + std::string(entry) +
                                          "'. Only 'http://' is supported.");
  }
  if (!pathBase.empty()) {
    throw Core::InvalidOperationException(
        "A path base can only be configured using IApplicationBuilder.UsePathBase().");
  }

  address.Host = std::string(host);
  if (isUnixSocket) {
    address.Kind = EndpointKind::UnixSocket;
  } else if (Core::EqualsIgnoreCase(host, "localhost")) {
    address.Kind = EndpointKind::Localhost;
  } else if (IsIpv4Literal(host)) {
    address.Kind = EndpointKind::Ip;
  } else if (host.size() > 2 && host.front() == '[' && host.back() == ']' &&
             IsIpv6Literal(host.substr(1, host.size() - 2))) {
    address.Kind = EndpointKind::Ip;
    address.Host = std::string(host.substr(1, host.size() - 2));
  } else {
    address.Kind = EndpointKind::AnyAddress;
  }

  if (address.Kind == EndpointKind::Localhost && port == 0) {
    throw Core::InvalidOperationException(
        "Dynamic port binding is not supported when binding to localhost. You must either bind to 127.0.0.1:0 "
        "or [::1]:0, or both.");
  }
  if (port < 0 || port > kPortLimit) {
    throw Core::ArgumentOutOfRangeException("port", "The port must be between 0 and 65535.");
  }
  address.Port = static_cast<int>(port);
  address.IsTls = isHttps;
  return address;
}

std::string DisplayName(std::string_view scheme, std::string_view address, int port, bool isIpv6) {
  std::string name = Core::ToLowerAscii(scheme);
  name += kSchemeSeparator;
  if (isIpv6) {
    name += '[';
    name += address;
    name += ']';
  } else {
    name += address;
  }
  name += ':';
  name += std::to_string(port);
  return name;
}

}  // namespace Orvane::Server
