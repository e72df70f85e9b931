#pragma once
// The HTML page served with status 500 when a start-up failure was captured.

#include <exception>
#include <string>
#include <string_view>

namespace Orvane::Hosting {

// Escapes the five characters that HTML gives meaning to.
std::string HtmlEncode(std::string_view text);

// The page; the error's full text only when `showDetails`.
std::string StartupErrorPage(const std::exception_ptr& error, bool showDetails);

}  // namespace Orvane::Hosting
