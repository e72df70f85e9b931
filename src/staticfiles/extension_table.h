#pragma once
// The extensions that the static-file stage serves and their content types, as committed data.
// The rows live in extension_table.cpp, which tools/content_types/generate.py writes.

#include <cstddef>
#include <span>
#include <string_view>

namespace Orvane::StaticFiles {

// Where a row's content type comes from.
enum class ContentTypeSource {
  Listed,          // the row's own type, given with the extension
  MediaTypes,      // Debian's media-types, /etc/mime.types
  SharedMimeInfo,  // freedesktop.org's shared MIME database, its "*.ext" glob patterns
  None,            // neither source knows the extension: "application/octet-stream"
};

struct ExtensionRow {
  std::string_view Extension;    // with its leading "."
  std::string_view ContentType;  // a media type without parameters
  ContentTypeSource Source;
};

inline constexpr std::size_t kExtensionRowCount = 378;

// Every row in the table's order. Extensions compare ignoring letter case, and no two rows
// differ only in case.
std::span<const ExtensionRow, kExtensionRowCount> ExtensionRows() noexcept;

}  // namespace Orvane::StaticFiles
