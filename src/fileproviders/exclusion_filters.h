#pragma once
// Which files a file view keeps out of sight. Folders are never excluded.

#include <cstdint>

namespace Orvane::FileProviders {

enum class ExclusionFilters : std::uint8_t {
  None = 0,
  DotPrefixed = 1,  // names that begin with "."
  Hidden = 2,       // files marked hidden
  System = 4,       // files marked system
  Sensitive = DotPrefixed | Hidden | System,
};

constexpr ExclusionFilters operator|(ExclusionFilters a, ExclusionFilters b) noexcept {
  return static_cast<ExclusionFilters>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

constexpr bool HasFlag(ExclusionFilters filters, ExclusionFilters flag) noexcept {
  return (static_cast<std::uint8_t>(filters) & static_cast<std::uint8_t>(flag)) != 0;
}

}  // namespace Orvane::FileProviders
