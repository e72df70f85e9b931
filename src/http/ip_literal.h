#pragma once
// The text form of an IPv6 address, as a URI host writes it between "[" and "]".

#include <string_view>

namespace Orvane::Http {

// IPv6address (RFC 3986, 3.2.2; RFC 4291, 2.2): eight groups of one to four hex digits
// separated by ":", of which one run of one or more groups may be left out as "::", and the
// last two groups may be written as a dotted IPv4 address (four decimal octets 0 to 255,
// without leading zeros). No brackets, no zone.
bool IsIpv6Address(std::string_view text) noexcept;

}  // namespace Orvane::Http
