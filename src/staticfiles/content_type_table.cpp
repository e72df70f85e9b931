#include "staticfiles/content_type_table.h"

#include <algorithm>

#include "core/text.h"

namespace Orvane::StaticFiles {

namespace {

// FNV-1a over the bytes, ASCII letters taken in lower case, so that keys that differ only in
// case hash alike.
std::uint64_t HashIgnoringCase(std::string_view text) noexcept {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(Core::ToLowerAscii(c))) * 1099511628211ULL;
  }
  return hash;
}

}  // namespace

ContentTypeTable::ContentTypeTable() {
  const auto rows = ExtensionRows();
  constexpr std::size_t mask = kSlotCount - 1;
  slots_.fill(kFree);
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const std::string_view key = rows[index].Extension;
    longest_ = std::max(longest_, key.size());
    std::size_t at = HashIgnoringCase(key) & mask;
    while (slots_[at] != kFree && !Core::EqualsIgnoreCase(rows[slots_[at]].Extension, key)) {
      at = (at + 1) & mask;
    }
    // Of two rows that differ only in letter case, the first one listed counts.
    if (slots_[at] == kFree) {
      slots_[at] = static_cast<std::uint16_t>(index);
    }
  }
}

std::string_view ContentTypeTable::Find(std::string_view requestPath) const noexcept {
  // An empty path, or one of white space alone, holds no "." either.
  const std::size_t dot = requestPath.rfind('.');
  if (dot == std::string_view::npos || requestPath.size() - dot > longest_) {
    return {};
  }
  const std::string_view extension = requestPath.substr(dot);
  const auto rows = ExtensionRows();
  constexpr std::size_t mask = kSlotCount - 1;
  for (std::size_t at = HashIgnoringCase(extension) & mask; slots_[at] != kFree; at = (at + 1) & mask) {
    const ExtensionRow& row = rows[slots_[at]];
    if (Core::EqualsIgnoreCase(row.Extension, extension)) {
      return row.ContentType;
    }
  }
  return {};
}

}  // namespace Orvane::StaticFiles
