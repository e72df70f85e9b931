// Whatever the request path, the path rule either refuses it or names a place inside the root:
// the result begins with the root, holds no "." or ".." segment and no NUL, and normalising it
// again changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fileproviders/path_rule.h"
#include "platform/path.h"

namespace {

bool HasDotSegment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root = Orvane::Platform::WithTrailingSeparator(Orvane::Platform::GetFullPath("/srv/site/plix"));
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto resolved = Orvane::FileProviders::ApplyPathRule(root, path);
  if (!resolved) {
    return 0;
  }
  if (!resolved->starts_with(root) || resolved->find('\0') != std::string::npos || HasDotSegment(*resolved) ||
      Orvane::Platform::GetFullPath(*resolved) != *resolved) {
    std::abort();
  }
  return 0;
}
