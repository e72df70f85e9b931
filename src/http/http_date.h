#pragma once
// HTTP dates (RFC 7231, 7.1.1.1): written as IMF-fixdate, read in the forms clients send. Dates are
// compared as time points, never as text.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Orvane::Http {

// Exactly this many characters: "Sat, 22 Dec 2018 10:15:00 GMT".
inline constexpr std::size_t kHttpDateLength = 29;

// IMF-fixdate (RFC 1123 form) in GMT, to whole seconds (fractions are dropped).
std::string FormatHttpDate(std::chrono::system_clock::time_point time);
// The same into the caller's buffer, without allocating; the view covers the whole buffer.
std::string_view FormatHttpDate(std::chrono::system_clock::time_point time,
                                std::span<char, kHttpDateLength> buffer) noexcept;
void AppendHttpDate(std::string& out, std::chrono::system_clock::time_point time);

// Reads the forms that clients send, with the English day and month names as RFC 7231 writes
// them (letter case counts) and blanks (SP, HT) allowed before, between and after the parts:
//  - IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT", also without the day name, with a two-digit
//    year, without the zone (then GMT), or with a numeric zone as in RFC 5322
//    ("Sun, 06 Nov 1994 10:49:37 +0200");
//  - RFC 850, "Sunday, 06-Nov-94 08:49:37 GMT", and the same with the short day name and a
//    four-digit year, "Sun, 06-Nov-1994 08:49:37 GMT";
//  - asctime, "Sun Nov  6 08:49:37 1994".
// Day, hour, minute and second have one or two digits. The day name is not checked against the
// date. A two-digit year more than 50 years after `now` is taken from the century before
// (RFC 7231, 7.1.1.1). Years a time point cannot hold (before 1678, after 2261) and anything
// else give nothing.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(
    std::string_view text, std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) noexcept;

}  // namespace Orvane::Http
