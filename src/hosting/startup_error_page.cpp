/*
 * Builds the start-up failure page as one string, escaping the error's text so that markup
 * characters in it are displayed instead of changing the page.
 */
#include "hosting/startup_error_page.h"

#include "core/errors.h"

namespace Orvane::Hosting {

std::string HtmlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input: the ampersand that an entity brings goes straight to `out` and
  // is not escaped a second time.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string StartupErrorPage(const std::exception_ptr& error, bool showDetails) {
  std::string page =
      "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\" />\r\n"
      "<title>Internal Server Error</title>\r\n</head>\r\n<body>\r\n"
      "<h1>An error occurred while starting the application.</h1>\r\n";
  if (showDetails) {
    page += "<pre>" + HtmlEncode(Core::FullText(error)) + "</pre>\r\n";
  }
  page += "</body>\r\n</html>\r\n";
  return page;
}

}  // namespace Orvane::Hosting
