#pragma once
// Letter-case helpers. Keys, names and header fields compare ordinally ignoring case.

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvane::Core {

// 'A' (65) becomes 'a' (97). Bytes outside A to Z, including those of multi-byte UTF-8 characters,
// pass unchanged.
constexpr char ToLowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char ToUpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  if (a == b) {
    return true;  // the usual case, compared a block at a time
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

constexpr bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
  // The size test comes first, so a short text is simply no match; an empty prefix matches
  // everything.
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

inline std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = ToLowerAscii(c);
  }
  return out;
}

// Ordering for maps whose keys ignore letter case.
struct LessIgnoreCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      const char x = ToLowerAscii(a[i]);
      const char y = ToLowerAscii(b[i]);
      if (x != y) {
        // Compared unsigned so that bytes above 127 sort after ASCII whether or not char is
        // signed.
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
      }
    }
    return a.size() < b.size();
  }
};

}  // namespace Orvane::Core
