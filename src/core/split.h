#pragma once
// Splitting ";"-separated setting values.

#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Core {

// The pieces of text between the separators, in order, exactly as written (nothing trimmed);
// empty pieces are dropped.
inline std::vector<std::string> SplitDroppingEmpty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (end > start) {
      pieces.emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return pieces;
}

}  // namespace Orvane::Core
