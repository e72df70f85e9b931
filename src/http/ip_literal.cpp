#include "http/ip_literal.h"

#include "http/header_syntax.h"

namespace Orvane::Http {

namespace {

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// dec-octet (RFC 3986, 3.2.2): 0 to 255, no leading zero.
bool IsDecOctet(std::string_view text) noexcept {
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) {
    return false;
  }
  int value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

// IPv4address = dec-octet "." dec-octet "." dec-octet "." dec-octet.
bool IsIpv4Address(std::string_view text) noexcept {
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (part == 3)) {
      return false;
    }
    if (!IsDecOctet(text.substr(0, dot))) {
      return false;
    }
    text = part == 3 ? std::string_view{} : text.substr(dot + 1);
  }
  return true;
}

// h16 = 1*4HEXDIG.
bool IsH16(std::string_view text) noexcept {
  if (text.empty() || text.size() > 4) {
    return false;
  }
  for (const char c : text) {
    if (HexDigitValue(c) < 0) {
      return false;
    }
  }
  return true;
}

// The number of 16-bit groups in a ":"-separated run of groups, or -1 when it is malformed.
// Only the run at the end of the address (`last`) may end with an IPv4 address, worth two.
int CountGroups(std::string_view run, bool last) noexcept {
  if (run.empty()) {
    return 0;
  }
  int groups = 0;
  while (true) {
    const std::size_t colon = run.find(':');
    const std::string_view group = run.substr(0, colon);
    if (colon == std::string_view::npos) {
      if (last && group.find('.') != std::string_view::npos) {
        return IsIpv4Address(group) ? groups + 2 : -1;
      }
      return IsH16(group) ? groups + 1 : -1;
    }
    if (!IsH16(group)) {
      return -1;
    }
    ++groups;
    run.remove_prefix(colon + 1);
    if (run.empty()) {
      return -1;  // a single trailing ":"
    }
  }
}

}  // namespace

bool IsIpv6Address(std::string_view text) noexcept {
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    return CountGroups(text, true) == 8;
  }
  const std::string_view before = text.substr(0, gap);
  const std::string_view after = text.substr(gap + 2);
  // One "::" at most, and no ":" that touches it from either side.
  if (after.find("::") != std::string_view::npos || (!after.empty() && after.front() == ':')) {
    return false;
  }
  const int head = CountGroups(before, false);
  const int tail = CountGroups(after, true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

}  // namespace Orvane::Http
