#pragma once
// The text of one console line as it is written: every line end inside it becomes CR LF and
// the line ends with CR LF. And the lock that lets one writer at a time at each stream.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace Orvane::Platform {

inline std::string ConsoleLineText(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
      line += '\r';
    }
    line += c;
  }
  line += "\r\n";
  return line;
}

inline std::mutex& ConsoleStreamLock(ConsoleStream stream) {
  static std::mutex out;
  static std::mutex error;
  return stream == ConsoleStream::Out ? out : error;
}

}  // namespace Orvane::Platform
