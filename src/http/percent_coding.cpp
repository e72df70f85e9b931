#include "http/percent_coding.h"

#include "http/header_syntax.h"

namespace Orvane::Http {

namespace {

constexpr unsigned char Byte(char c) noexcept { return static_cast<unsigned char>(c); }

// The byte of the escape "%XX" at `i`, or -1 when there is none.
int EscapeAt(std::string_view text, std::size_t i) noexcept {
  if (i + 2 >= text.size() || text[i] != '%') {
    return -1;
  }
  const int high = HexDigitValue(text[i + 1]);
  const int low = HexDigitValue(text[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// RFC 3629, 4: the length of the sequence that `lead` starts, 0 for a byte that starts none.
int SequenceLength(unsigned char lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

// RFC 3629, 4: the second byte's range excludes overlong forms, surrogates and values above
// U+10FFFF; later bytes are 80..BF.
bool IsContinuation(unsigned char lead, int index, unsigned char b) noexcept {
  if (index == 1) {
    switch (lead) {
      case 0xE0:
        return b >= 0xA0 && b <= 0xBF;
      case 0xED:
        return b >= 0x80 && b <= 0x9F;
      case 0xF0:
        return b >= 0x90 && b <= 0xBF;
      case 0xF4:
        return b >= 0x80 && b <= 0x8F;
      default:
        break;
    }
  }
  return b >= 0x80 && b <= 0xBF;
}

// Neither an escape, nor a NUL, nor part of a multi-byte character: decoded as itself.
constexpr bool IsPlain(unsigned char c) noexcept { return c != 0 && c != '%' && c < 0x80; }

bool Decode(std::string_view raw, std::string& out) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const unsigned char c = Byte(raw[i]);
    if (c == 0) {
      return false;
    }
    if (c == '%') {
      const int value = EscapeAt(raw, i);
      if (value < 0 || value == '/') {
        const std::size_t keep = value < 0 ? 1 : 3;
        out.append(raw.substr(i, keep));
        i += keep;
        continue;
      }
      if (value == 0) {
        return false;
      }
      const auto lead = static_cast<unsigned char>(value);
      if (lead < 0x80) {
        out.push_back(static_cast<char>(lead));
        i += 3;
        continue;
      }
      // A multi-byte character must come whole from escapes; otherwise the first escape
      // stays as written and the next ones are read on their own.
      const int length = SequenceLength(lead);
      char bytes[4] = {static_cast<char>(lead)};
      std::size_t next = i + 3;
      bool whole = length != 0;
      for (int k = 1; whole && k < length; ++k) {
        const int b = EscapeAt(raw, next);
        whole = b >= 0 && IsContinuation(lead, k, static_cast<unsigned char>(b));
        bytes[k] = static_cast<char>(b);
        next += 3;
      }
      if (whole) {
        out.append(bytes, static_cast<std::size_t>(length));
        i = next;
      } else {
        out.append(raw.substr(i, 3));
        i += 3;
      }
      continue;
    }
    if (c >= 0x80) {
      // Raw bytes must already be UTF-8.
      const int length = SequenceLength(c);
      if (length == 0 || i + static_cast<std::size_t>(length) > raw.size()) {
        return false;
      }
      for (int k = 1; k < length; ++k) {
        if (!IsContinuation(c, k, Byte(raw[i + static_cast<std::size_t>(k)]))) {
          return false;
        }
      }
      out.append(raw.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
      continue;
    }
    // A run of plain bytes is copied whole.
    std::size_t end = i + 1;
    while (end < raw.size() && IsPlain(Byte(raw[end]))) {
      ++end;
    }
    out.append(raw.data() + i, end - i);
    i = end;
  }
  return true;
}

// The bytes a path keeps as they are: unreserved, sub-delims, ":", "@" and "/"
// (RFC 3986, 2.2, 2.3 and 3.3).
constexpr bool IsPathChar(unsigned char c) noexcept {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '_':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool AppendDecodedPath(std::string_view raw, std::string& out) {
  const std::size_t before = out.size();
  if (!Decode(raw, out)) {
    out.resize(before);
    return false;
  }
  return true;
}

void AppendUriPath(std::string_view path, std::string& out) {
  constexpr char Hex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < path.size()) {
    // A run of bytes that stay as they are is appended whole.
    std::size_t end = i;
    while (end < path.size() && IsPathChar(Byte(path[end]))) {
      ++end;
    }
    out.append(path.data() + i, end - i);
    if (end == path.size()) {
      break;
    }
    if (EscapeAt(path, end) >= 0) {
      out.append(path.data() + end, 3);
      i = end + 3;
      continue;
    }
    const unsigned char c = Byte(path[end]);
    const char escape[3] = {'%', Hex[c >> 4], Hex[c & 0x0F]};
    out.append(escape, 3);
    i = end + 1;
  }
}

}  // namespace Orvane::Http
