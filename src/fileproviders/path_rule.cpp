#include "fileproviders/path_rule.h"

#include "core/text.h"
#include "platform/path.h"

namespace Orvane::FileProviders {

bool HasForbiddenCharacter(std::string_view path) noexcept {
  for (const char c : path) {
    switch (c) {
      case '"':
      case '<':
      case '>':
      case '|':
      case ':':
      case '*':
      case '?':
        return true;
      default:
        if (static_cast<unsigned char>(c) < 32) {
          return true;
        }
    }
  }
  return false;
}

namespace {

// Whether the walk over the segments ever climbs above where it started.
bool ClimbsAboveStart(std::string_view path) noexcept {
  long depth = 0;
  std::size_t position = 0;
  while (position <= path.size()) {
    std::size_t end = position;
    while (end < path.size() && !Platform::IsDirectorySeparator(path[end])) {
      ++end;
    }
    const std::string_view segment = path.substr(position, end - position);
    if (segment == "..") {
      if (--depth < 0) {
        return true;
      }
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
    position = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> ApplyPathRule(std::string_view root, std::string_view path) {
  if (HasForbiddenCharacter(path)) {
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start < path.size() && Platform::IsDirectorySeparator(path[start])) {
    ++start;
  }
  const std::string_view rest = path.substr(start);
  if (ClimbsAboveStart(rest)) {
    return std::nullopt;
  }
  std::string joined(root);
  joined += rest;
  std::string full;
  try {
    full = Platform::GetFullPath(joined);
  } catch (...) {
    return std::nullopt;  // a path the system cannot normalise names nothing
  }
  if (!Core::StartsWithIgnoreCase(full, root)) {
    return std::nullopt;
  }
  return full;
}

}  // namespace Orvane::FileProviders
