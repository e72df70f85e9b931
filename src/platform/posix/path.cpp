/*
 * Works on path text alone, so symbolic links are not resolved and the path need not exist.
 * GetFullPath puts the current directory before a relative path, then rebuilds it segment by
 * segment.
 */
#include "platform/path.h"

#include "platform/environment.h"

namespace Orvane::Platform {

bool IsPathFullyQualified(std::string_view path) noexcept { return !path.empty() && IsDirectorySeparator(path[0]); }

std::size_t RootLength(std::string_view path) noexcept { return IsPathFullyQualified(path) ? 1 : 0; }

std::string GetFullPath(std::string_view path) {
  std::string input;
  if (!IsPathFullyQualified(path)) {
    input = CurrentDirectory();
    input += '/';
  }
  input += path;

  // Until the end, result always ends with "/", which the ".." step relies on.
  std::string result = "/";
  std::size_t position = 0;
  while (position < input.size()) {
    std::size_t end = position;
    while (end < input.size() && !IsDirectorySeparator(input[end])) {
      ++end;
    }
    const std::string_view segment(input.data() + position, end - position);
    position = end + 1;
    if (segment.empty() || segment == ".") {
      continue;
    }
    if (segment == "..") {
      // Drop the last segment; at the root ".." stays at the root.
      if (result.size() > 1) {
        // For "/a/b/" the search starts at index 3, finds the "/" at 2 and leaves "/a/".
        result.resize(result.rfind('/', result.size() - 2) + 1);
      }
      continue;
    }
    result += segment;
    result += '/';
  }
  // "/a/b/.." becomes "/a", while "/a/b/" keeps its separator.
  if (result.size() > 1 && !IsDirectorySeparator(input.back())) {
    result.pop_back();
  }
  return result;
}

}  // namespace Orvane::Platform
