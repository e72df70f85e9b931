#pragma once
// Request header fields for a test row, written as name and value pairs.

#include <string_view>
#include <utility>
#include <vector>

#include "http/http_context.h"

namespace Orvane::Testing {

using HeaderLines = std::vector<std::pair<std::string_view, std::string_view>>;

// The fields in the order given; they view the row's texts.
inline Http::RequestHeaders HeadersOf(const HeaderLines& lines) {
  Http::RequestHeaders headers;
  for (const auto& [name, value] : lines) {
    headers.Add(name, value);
  }
  return headers;
}

}  // namespace Orvane::Testing
