#include "platform/path.h"

namespace Orvane::Platform {

std::string JoinPath(std::string_view first, std::string_view second) {
  // An empty `second` is not rooted, so joining it to "a" yields "a" with a separator at its end.
  if (first.empty() || (!second.empty() && (IsDirectorySeparator(second.front()) || RootLength(second) != 0))) {
    return std::string(second);
  }
  std::string joined(first);
  if (!IsDirectorySeparator(joined.back())) {
    joined += kDirectorySeparator;
  }
  joined += second;
  return joined;
}

// Strips trailing separators, then the last name, then the separators before it, stopping at the
// root: "/a/b/" gives "/a", "/a" gives "/", and a lone "a" gives an empty text.
std::string ParentPath(std::string_view path) {
  const std::size_t root = RootLength(path);
  std::size_t end = path.size();
  while (end > root && IsDirectorySeparator(path[end - 1])) {
    --end;
  }
  while (end > root && !IsDirectorySeparator(path[end - 1])) {
    --end;
  }
  while (end > root && IsDirectorySeparator(path[end - 1])) {
    --end;
  }
  return std::string(path.substr(0, end));
}

std::string_view FileName(std::string_view path) noexcept {
  const std::size_t separator = path.find_last_of(kDirectorySeparators);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string WithTrailingSeparator(std::string_view path) {
  std::string text(path);
  if (text.empty() || !IsDirectorySeparator(text.back())) {
    text += kDirectorySeparator;
  }
  return text;
}

}  // namespace Orvane::Platform
