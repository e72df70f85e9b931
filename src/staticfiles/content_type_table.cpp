#include "staticfiles/content_type_table.h"

#include <algorithm>

#include "core/text.h"

namespace Orvane::StaticFiles {

ContentTypeTable::ContentTypeTable() {
  const auto rows = ExtensionRows();
  byExtension_.reserve(rows.size());
  for (const ExtensionRow& row : rows) {
    byExtension_.push_back(Key{Core::ToLowerAscii(row.Extension), &row});
    longest_ = std::max(longest_, row.Extension.size());
  }
  // Of two rows that differ only in letter case, the first one listed counts.
  std::sort(byExtension_.begin(), byExtension_.end(), [](const Key& a, const Key& b) {
    return a.Extension != b.Extension ? a.Extension < b.Extension : a.Row < b.Row;
  });
}

std::string_view ContentTypeTable::Find(std::string_view requestPath) const noexcept {
  // An empty path, or one of white space alone, holds no "." either.
  const std::size_t dot = requestPath.rfind('.');
  if (dot == std::string_view::npos || requestPath.size() - dot > longest_) {
    return {};
  }
  // The extension in lower case, once, and then plain comparisons.
  char lower[64];
  const std::string_view extension = requestPath.substr(dot);
  if (extension.size() > sizeof lower) {
    return {};
  }
  for (std::size_t i = 0; i < extension.size(); ++i) {
    lower[i] = Core::ToLowerAscii(extension[i]);
  }
  const std::string_view key(lower, extension.size());
  const auto it = std::lower_bound(byExtension_.begin(), byExtension_.end(), key,
                                   [](const Key& entry, std::string_view wanted) { return entry.Extension < wanted; });
  if (it == byExtension_.end() || it->Extension != key) {
    return {};
  }
  return it->Row->ContentType;
}

}  // namespace Orvane::StaticFiles
