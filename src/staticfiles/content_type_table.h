#pragma once
// The content-type lookup of the static-file stage: the extension of a request path, looked up
// in the extension table ignoring letter case.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "staticfiles/extension_table.h"

namespace Orvane::StaticFiles {

// Built once, when the stage is created, and only read afterwards: any number of threads may
// call Find at once.
class ContentTypeTable {
 public:
  ContentTypeTable();

  // The content type for the extension of `requestPath`, or an empty view when it has none or
  // the table does not know it. The extension is the text from the path's last "." to its end,
  // taken over the whole path, so /a.b/c yields ".b/c" (never a row: no key holds a "/"). A
  // path that is empty, only white space or without "." has none. ASCII letters compare ignoring
  // case, every other byte as it is. The view points into static data.
  std::string_view Find(std::string_view requestPath) const noexcept;

 private:
  static constexpr std::uint16_t kFree = UINT16_MAX;
  static_assert(kExtensionRowCount < kFree);
  // An open-addressing table of row indexes by the hash of the extension ignoring case, at
  // most half full; small, so that building it and looking up in it touch little memory.
  static constexpr std::size_t kSlotCount = std::bit_ceil(2 * kExtensionRowCount);
  std::array<std::uint16_t, kSlotCount> slots_;
  std::size_t longest_ = 0;  // the longest extension's length
};

}  // namespace Orvane::StaticFiles
