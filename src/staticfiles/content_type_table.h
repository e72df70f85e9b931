#pragma once
// The content-type lookup of the static-file stage: the extension of a request path, looked up
// in the extension table ignoring letter case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  struct Slot {
    std::string Extension;  // in lower case; empty: a free slot
    const ExtensionRow* Row = nullptr;
  };
  // An open-addressing table by the hash of the lower-case extension, at most half full.
  std::vector<Slot> slots_;
  std::size_t longest_ = 0;  // the longest extension's length
};

}  // namespace Orvane::StaticFiles
