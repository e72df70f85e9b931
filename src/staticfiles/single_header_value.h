#pragma once
// The value of a request header that is not a list.

#include <optional>
#include <string_view>

#include "http/http_context.h"

namespace Orvane::StaticFiles {

// The value of the one line of that name (ignoring case); nothing when there is none or more
// than one. A field that is no list may stand only once (RFC 7230, 3.2.2), and two of them
// would join into "a, b", which no reader of a date, a range or a single tag accepts.
std::optional<std::string_view> SingleHeaderValue(const Http::RequestHeaders& headers, std::string_view name) noexcept;

}  // namespace Orvane::StaticFiles
