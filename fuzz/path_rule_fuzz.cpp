// Whatever the request path, the path rule either refuses it or names a place inside the root:
// a place that begins with the root, holds no "." or ".." segment and no NUL, and that
// normalising again leaves unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fileproviders/path_rule.h"
#include "platform/path.h"

namespace Orvane::Fuzz {
namespace {

bool HasDotSegment(std::string_view path) {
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

bool PathRuleHolds(const std::string& root, std::string_view input) {
  const auto resolved = FileProviders::ApplyPathRule(root, input);
  if (!resolved) {
    return true;
  }
  return resolved->starts_with(root) && resolved->find('\0') == std::string::npos && !HasDotSegment(*resolved) &&
         Platform::GetFullPath(*resolved) == *resolved;
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root =
      Orvane::Platform::WithTrailingSeparator(Orvane::Platform::GetFullPath("/srv/site/plix"));
  if (!Orvane::Fuzz::PathRuleHolds(root, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  return 0;
}
