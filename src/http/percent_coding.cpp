#include "http/percent_coding.h"

#include "http/header_syntax.h"

namespace Orvane::Http {

namespace {

// The bytes a path keeps as they are: unreserved, sub-delims, ":", "@" and "/"
// (RFC 3986, 3.3 pchar and 2.2, 2.3).
constexpr bool IsPathChar(unsigned char c) noexcept {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case ';': case '=': case '@': case '_': case '~':
      return true;
    default:
      return false;
  }
}

// "%" and two hex digits at `i`: an escape that is already written.
bool IsEscapeAt(std::string_view text, std::size_t i) noexcept {
  return i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0;
}

}  // namespace

void AppendUriPath(std::string_view path, std::string& out) {
  constexpr char Hex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < path.size()) {
    // A run of bytes that stay as they are is appended whole.
    std::size_t end = i;
    while (end < path.size() && IsPathChar(static_cast<unsigned char>(path[end]))) {
      ++end;
    }
    out.append(path.data() + i, end - i);
    if (end == path.size()) {
      break;
    }
    if (path[end] == '%' && IsEscapeAt(path, end)) {
      out.append(path.data() + end, 3);
      i = end + 3;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[end]);
    const char escape[3] = {'%', Hex[c >> 4], Hex[c & 0x0F]};
    out.append(escape, 3);
    i = end + 1;
  }
}

}  // namespace Orvane::Http
