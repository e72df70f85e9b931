#pragma once
// What the path rule promises for any input at all: it refuses, or it names a place inside the
// root. Such a place begins with the root, holds no "." or ".." segment and no NUL, and
// normalising it again changes nothing. Shared by the fuzz target and the corpus replay test.

#include <string>
#include <string_view>

#include "fileproviders/path_rule.h"
#include "platform/path.h"

namespace Orvane::Fuzz {

inline bool HasDotSegment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !Platform::IsDirectorySeparator(path[end])) {
      ++end;
    }
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// `root` is absolute, normalised and ends with a separator.
inline bool PathRuleHolds(const std::string& root, std::string_view input) {
  const auto resolved = FileProviders::ApplyPathRule(root, input);
  if (!resolved) {
    return true;
  }
  return resolved->starts_with(root) && resolved->find('\0') == std::string::npos && !HasDotSegment(*resolved) &&
         Platform::GetFullPath(*resolved) == *resolved;
}

}  // namespace Orvane::Fuzz
