#include "staticfiles/content_type_table.h"

#include <algorithm>

#include "core/text.h"

namespace Orvane::StaticFiles {

namespace {

struct ExtensionLess {
  bool operator()(const ExtensionRow* row, std::string_view extension) const noexcept {
    return Core::LessIgnoreCase{}(row->Extension, extension);
  }
  bool operator()(const ExtensionRow* a, const ExtensionRow* b) const noexcept {
    return Core::LessIgnoreCase{}(a->Extension, b->Extension);
  }
};

}  // namespace

ContentTypeTable::ContentTypeTable() {
  const auto rows = ExtensionRows();
  byExtension_.reserve(rows.size());
  for (const ExtensionRow& row : rows) {
    byExtension_.push_back(&row);
  }
  std::sort(byExtension_.begin(), byExtension_.end(), ExtensionLess{});
}

std::string_view ContentTypeTable::Find(std::string_view requestPath) const noexcept {
  // An empty path, or one of white space alone, holds no "." either.
  const std::size_t dot = requestPath.rfind('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  const std::string_view extension = requestPath.substr(dot);
  const auto it = std::lower_bound(byExtension_.begin(), byExtension_.end(), extension, ExtensionLess{});
  if (it == byExtension_.end() || !Core::EqualsIgnoreCase((*it)->Extension, extension)) {
    return {};
  }
  return (*it)->ContentType;
}

}  // namespace Orvane::StaticFiles
