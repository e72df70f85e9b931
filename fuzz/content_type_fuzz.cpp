// The extension lookup of the static-file stage. Whatever the path, the type found is the one
// of the table row whose extension equals the text from the path's last "." on, ignoring the
// letter case of ASCII letters, and nothing when no row does; it does not depend on the letter
// case of the path nor on what stands before that ".", and a path that ends in "/" has none.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_input.h"
#include "staticfiles/content_type_table.h"
#include "staticfiles/extension_table.h"

namespace Orvane::Fuzz {
namespace {

// Row by row, the slow way.
std::string_view TypeByScan(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  for (const StaticFiles::ExtensionRow& row : StaticFiles::ExtensionRows()) {
    if (Core::EqualsIgnoreCase(row.Extension, path.substr(dot))) {
      return row.ContentType;
    }
  }
  return {};
}

std::string WithCase(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    c = upper ? Core::ToUpperAscii(c) : Core::ToLowerAscii(c);
  }
  return out;
}

void CheckLookup(const StaticFiles::ContentTypeTable& table, std::string_view input) {
  const ExactText path(input);
  const std::string_view type = table.Find(path.View());
  const std::string_view expected = TypeByScan(path.View());
  // The very row's text: a view into the table's static data, never a copy.
  Check(type.data() == expected.data() && type.size() == expected.size(), "the type is that of the matching row");
  const ExactText upper(WithCase(input, true));
  const ExactText lower(WithCase(input, false));
  Check(table.Find(upper.View()) == type && table.Find(lower.View()) == type,
        "the letter case of the path changes nothing");
  const std::size_t dot = input.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const ExactText tail(input.substr(dot));
    Check(table.Find(tail.View()) == type, "only the text from the last dot on counts");
  }
  if (!input.empty() && input.back() == '/') {
    Check(type.empty(), "a folder path has no type");
  }
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Orvane::StaticFiles::ContentTypeTable table;
  Orvane::Fuzz::CheckLookup(table, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
