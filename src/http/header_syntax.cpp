#include "http/header_syntax.h"

#include <array>
#include <limits>

#include "core/text.h"

namespace Orvane::Http {

namespace {

// tchar by byte value.
constexpr auto kTokenChars = [] {
  std::array<bool, 256> token{};
  for (int c = 0; c < 256; ++c) {
    token[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  for (const char c : std::string_view("!#$%&'*+-.^_`|~")) {
    token[static_cast<unsigned char>(c)] = true;
  }
  return token;
}();

}  // namespace

bool IsTokenChar(char c) noexcept { return kTokenChars[static_cast<unsigned char>(c)]; }

bool IsToken(std::string_view text) noexcept {
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    if (!IsTokenChar(c)) {
      return false;
    }
  }
  return true;
}

bool ParseDecimal(std::string_view text, std::int64_t& value) noexcept {
  if (text.empty()) {
    return false;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    const int digit = c - '0';
    if (result > (kMax - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

std::string_view TrimOws(std::string_view text) noexcept {
  while (!text.empty() && IsOws(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsOws(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool ListContainsToken(std::string_view list, std::string_view token) noexcept {
  bool found = false;
  // The walk has no early exit; after a match, the || just skips further comparisons.
  ForEachListToken(list, [&](std::string_view element) { found = found || Core::EqualsIgnoreCase(element, token); });
  return found;
}

std::string_view LastListToken(std::string_view list) noexcept {
  std::string_view last;
  // Each element overwrites the one before: "gzip, chunked;q=1," gives "chunked".
  ForEachListToken(list, [&](std::string_view element) { last = element; });
  return last;
}

}  // namespace Orvane::Http
