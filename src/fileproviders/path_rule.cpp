#include "fileproviders/path_rule.h"

#include <array>

#include "core/text.h"
#include "platform/path.h"

namespace Orvane::FileProviders {

namespace {

// The characters that no lookup accepts, by byte value.
constexpr auto kForbidden = [] {
  std::array<bool, 256> forbidden{};
  for (int c = 0; c < 32; ++c) {
    forbidden[static_cast<std::size_t>(c)] = true;
  }
  for (const char c : std::string_view("\"<>|:*?")) {
    forbidden[static_cast<unsigned char>(c)] = true;
  }
  return forbidden;
}();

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

bool HasForbiddenCharacter(std::string_view path) noexcept {
  for (const char c : path) {
    if (kForbidden[static_cast<unsigned char>(c)]) {
      return true;
    }
  }
  return false;
}

bool ApplyPathRule(std::string_view root, std::string_view path, std::string& out) {
  if (HasForbiddenCharacter(path)) {
    return false;
  }
  std::size_t start = 0;
  while (start < path.size() && Platform::IsRequestPathSeparator(path[start])) {
    ++start;
  }
  const std::string_view rest = path.substr(start);
  if (ClimbsAboveStart(rest)) {
    return false;
  }
  // Joined and normalised by the system's rules, the request's separators read as the
  // system's (a "\" in the root's names stays a character on Linux and macOS).
  try {
    Platform::JoinUnderRoot(root, rest, out);
  } catch (...) {
    return false;  // a path the system cannot normalise names nothing
  }
  return Core::StartsWithIgnoreCase(out, root) && !HasDotSegment(std::string_view(out).substr(root.size()));
}

std::optional<std::string> ApplyPathRule(std::string_view root, std::string_view path) {
  std::string full;
  if (!ApplyPathRule(root, path, full)) {
    return std::nullopt;
  }
  return full;
}

}  // namespace Orvane::FileProviders
