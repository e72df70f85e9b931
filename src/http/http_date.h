#pragma once
// HTTP dates (RFC 7231, 7.1.1.1): written as IMF-fixdate, read in all three forms. Dates are
// compared as time points, never as text.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Http {

// Exactly this many characters: "Sat, 22 Dec 2018 10:15:00 GMT".
inline constexpr std::size_t kHttpDateLength = 29;

// IMF-fixdate (RFC 1123 form) in GMT, to whole seconds (fractions are dropped).
std::string FormatHttpDate(std::chrono::system_clock::time_point time);
void AppendHttpDate(std::string& out, std::chrono::system_clock::time_point time);

// Reads IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994"). The day name
// must match the date. A two-digit year more than 50 years after `now` is taken from the
// century before (RFC 7231, 7.1.1.1). Empty for anything else.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(
    std::string_view text, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace Orvane::Http
