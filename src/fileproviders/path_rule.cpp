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

// Calls `stop` with each segment between separators, in order, until it answers true; true
// when it did.
template <typename Stop>
bool AnySegment(std::string_view path, Stop stop) {
  std::size_t position = 0;
  while (position <= path.size()) {
    std::size_t end = position;
    while (end < path.size() && !Platform::IsRequestPathSeparator(path[end])) {
      ++end;
    }
    if (stop(path.substr(position, end - position))) {
      return true;
    }
    position = end + 1;
  }
  return false;
}

// Whether the walk over the segments ever climbs above where it started.
bool ClimbsAboveStart(std::string_view path) noexcept {
  long depth = 0;
  return AnySegment(path, [&depth](std::string_view segment) {
    if (segment == "..") {
      return --depth < 0;
    }
    if (!segment.empty() && segment != ".") {
      ++depth;
    }
    return false;
  });
}

// Whether a "." or ".." segment is left in the path: the system's normalisation did not
// resolve it (one system turns "..." into ".." and leaves it there), so the text's prefix says
// nothing about where the path leads.
bool HasDotSegment(std::string_view path) noexcept {
  return AnySegment(path, [](std::string_view segment) { return segment == "." || segment == ".."; });
}

}  // namespace

std::optional<std::string> ApplyPathRule(std::string_view root, std::string_view path) {
  if (HasForbiddenCharacter(path)) {
    return std::nullopt;
  }
  std::size_t start = 0;
  while (start < path.size() && Platform::IsRequestPathSeparator(path[start])) {
    ++start;
  }
  const std::string_view rest = path.substr(start);
  if (ClimbsAboveStart(rest)) {
    return std::nullopt;
  }
  // The request's separators in the system's form, so that the root, whose names may hold
  // "\" on Linux and macOS, is normalised by the system's own rules.
  std::string joined(root);
  for (const char c : rest) {
    joined += Platform::IsRequestPathSeparator(c) ? Platform::kDirectorySeparator : c;
  }
  std::string full;
  try {
    full = Platform::GetFullPath(joined);
  } catch (...) {
    return std::nullopt;  // a path the system cannot normalise names nothing
  }
  if (!Core::StartsWithIgnoreCase(full, root) || HasDotSegment(std::string_view(full).substr(root.size()))) {
    return std::nullopt;
  }
  return full;
}

}  // namespace Orvane::FileProviders
