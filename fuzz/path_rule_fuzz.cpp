// Whatever the request path, the path rule either refuses it or names a place inside the root.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "path_rule_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string root =
      Orvane::Platform::WithTrailingSeparator(Orvane::Platform::GetFullPath("/srv/site/plix"));
  if (!Orvane::Fuzz::PathRuleHolds(root, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  return 0;
}
