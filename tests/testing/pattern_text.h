#pragma once
// Test file contents whose bytes differ from position to position, so that a part of one
// shows where in the whole it came from.

#include <cstddef>
#include <string>

namespace Orvane::Testing {

inline std::string PatternText(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  }
  return text;
}

}  // namespace Orvane::Testing
