/*
 * Trims white space from the program name, quotes it and appends the argument text. Trimming asks
 * WhiteSpaceLength for one character's byte length at a time, first from the front and then from
 * the back.
 */
#include "platform/process_command_line.h"

#include <array>

namespace Orvane::Platform {

namespace {

// The UTF-8 forms of the characters with the Unicode White_Space property beyond ASCII.
constexpr std::array<std::string_view, 19> kWideWhiteSpace = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// The range from tab to carriage return covers codes 9 to 13.
constexpr bool IsAsciiWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white-space character that text starts with (fromEnd: ends with), or 0.
std::size_t WhiteSpaceLength(std::string_view text, bool fromEnd) noexcept {
  if (text.empty()) {
    return 0;
  }
  if (IsAsciiWhiteSpace(fromEnd ? text.back() : text.front())) {
    return 1;
  }
  // Each form starts with a UTF-8 lead byte, so in valid text a match at the end is a whole
  // character, not the tail of another.
  auto matches = [&](std::string_view form) { return fromEnd ? text.ends_with(form) : text.starts_with(form); };
  for (std::string_view form : kWideWhiteSpace) {
    if (matches(form)) {
      return form.size();
    }
  }
  return 0;
}

}  // namespace

std::string_view TrimUnicodeWhiteSpace(std::string_view text) noexcept {
  // A length of 0 ends the loop, which also covers text that has become empty.
  while (const std::size_t n = WhiteSpaceLength(text, false)) {
    text.remove_prefix(n);
  }
  while (const std::size_t n = WhiteSpaceLength(text, true)) {
    text.remove_suffix(n);
  }
  return text;
}

std::string BuildCommandLine(std::string_view fileName, std::string_view arguments) {
  const std::string_view name = TrimUnicodeWhiteSpace(fileName);
  std::string commandLine;
  // The name " a b.exe " with the arguments "-x" gives "a b.exe" in quotes, a blank and -x.
  if (name.starts_with('"') && name.ends_with('"')) {
    commandLine = name;
  } else {
    commandLine.reserve(name.size() + 2);
    commandLine += '"';
    commandLine += name;
    commandLine += '"';
  }
  if (!arguments.empty()) {
    commandLine += ' ';
    commandLine += arguments;
  }
  return commandLine;
}

}  // namespace Orvane::Platform
