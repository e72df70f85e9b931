#include "staticfiles/single_header_value.h"

#include "core/text.h"

namespace Orvane::StaticFiles {

std::optional<std::string_view> SingleHeaderValue(const Http::RequestHeaders& headers, std::string_view name) noexcept {
  std::optional<std::string_view> value;
  for (const Http::HeaderField& field : headers) {
    if (Core::EqualsIgnoreCase(field.Name, name)) {
      if (value) {
        return std::nullopt;
      }
      value = field.Value;
    }
  }
  return value;
}

}  // namespace Orvane::StaticFiles
