#pragma once
// Character classes and list rules of HTTP/1.1 header fields (RFC 7230, 3.2 and 7).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Orvane::Http {

// tchar (RFC 7230, 3.2.6): the characters of a method, a field name or a list token.
bool IsTokenChar(char c) noexcept;
bool IsToken(std::string_view text) noexcept;

// A character that may stand in a field value as the server writes it: visible ASCII, SP, HT.
constexpr bool IsSafeFieldValueChar(char c) noexcept { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

// A byte that may stand in a field value as received (RFC 7230, 3.2): VCHAR, SP, HT and
// obs-text (0x80 and above); no other control, no DEL.
constexpr bool IsReceivedFieldValueChar(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b == '\t' || (b >= 0x20 && b != 0x7F);
}

// HEXDIG (RFC 5234, B.1) in either letter case: its value, or -1.
constexpr int HexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// 1*DIGIT read as a non-negative 64-bit number: false for an empty text, any other character
// (no sign, no blanks) or a value above 2^63 - 1.
bool ParseDecimal(std::string_view text, std::int64_t& value) noexcept;

// OWS (RFC 7230, 3.2.3).
constexpr bool IsOws(char c) noexcept { return c == ' ' || c == '\t'; }
std::string_view TrimOws(std::string_view text) noexcept;

// Whether the comma-separated list (RFC 7230, 7) holds `token`, ignoring letter case and
// empty elements. A list element's parameters (after ";") are not part of its token.
bool ListContainsToken(std::string_view list, std::string_view token) noexcept;

// The last non-empty element of the list without its parameters, trimmed; empty when none.
std::string_view LastListToken(std::string_view list) noexcept;

// Calls `visit(token)` for each non-empty element of the list, without its parameters.
template <typename Visit>
void ForEachListToken(std::string_view list, Visit&& visit) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view element = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    element = TrimOws(element.substr(0, element.find(';')));
    if (!element.empty()) {
      visit(element);
    }
  }
}

}  // namespace Orvane::Http
