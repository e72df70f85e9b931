#include "staticfiles/content_type_table.h"

#include <algorithm>

#include "core/text.h"

namespace Orvane::StaticFiles {

namespace {

// FNV-1a over the bytes.
std::uint64_t Hash(std::string_view text) noexcept {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  return hash;
}

}  // namespace

ContentTypeTable::ContentTypeTable() {
  const auto rows = ExtensionRows();
  std::size_t size = 1;
  while (size < 2 * rows.size()) {
    size *= 2;
  }
  slots_.resize(size);
  for (const ExtensionRow& row : rows) {
    std::string key = Core::ToLowerAscii(row.Extension);
    longest_ = std::max(longest_, key.size());
    std::size_t at = Hash(key) & (size - 1);
    while (!slots_[at].Extension.empty() && slots_[at].Extension != key) {
      at = (at + 1) & (size - 1);
    }
    // Of two rows that differ only in letter case, the first one listed counts.
    if (slots_[at].Extension.empty()) {
      slots_[at] = Slot{std::move(key), &row};
    }
  }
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
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Hash(key) & mask; !slots_[at].Extension.empty(); at = (at + 1) & mask) {
    if (slots_[at].Extension == key) {
      return slots_[at].Row->ContentType;
    }
  }
  return {};
}

}  // namespace Orvane::StaticFiles
