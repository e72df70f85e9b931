// The percent-encoder of paths and the "Location" of the folder redirect. Whatever the path,
// its URI form holds only visible ASCII, every "%" in it starts an escape, it is appended
// after what the text already held, and it decodes back to the path, where a "%" that the
// path holds with two hex digits stays as written. The "Location" is that form, "/", and the
// query as received with each "#" as "%23"; a query of visible ASCII and spaces makes the
// whole value one that a header may hold.
//
// Input: one byte that places the split between path and query, then the text; the query
// starts with "?" as received.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "http/header_syntax.h"
#include "http/percent_coding.h"
#include "staticfiles/default_files.h"

namespace Orvane::Fuzz {
namespace {

// Unreserved, sub-delims, ":", "@" and "/" (RFC 3986, 2.2, 2.3 and 3.3).
bool IsPathChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return std::string_view("!$&'()*+,-./:;=@_~").find(c) != std::string_view::npos;
}

bool IsEscape(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' && Http::HexDigitValue(text[at + 1]) >= 0 &&
         Http::HexDigitValue(text[at + 2]) >= 0;
}

// Decodes `form` back, using `path` only to tell an escape that was kept as written from one
// that the encoder wrote.
void CheckDecodesBack(std::string_view form, std::string_view path) {
  std::string decoded;
  std::size_t at = 0;  // in `path`
  std::size_t i = 0;   // in `form`
  while (i < form.size()) {
    const char c = form[i];
    Check(c > 0x20 && c < 0x7F, "the URI form holds only visible ASCII");
    if (c != '%') {
      Check(IsPathChar(c), "the URI form holds only path characters and escapes");
      decoded += c;
      ++at;
      ++i;
      continue;
    }
    Check(IsEscape(form, i), "every % of the URI form starts an escape");
    const std::string_view escape = form.substr(i, 3);
    if (IsEscape(path, at)) {
      Check(path.substr(at, 3) == escape, "an escape of the path stays as written");
      decoded += escape;
      at += 3;
    } else {
      decoded += static_cast<char>(Http::HexDigitValue(escape[1]) * 16 + Http::HexDigitValue(escape[2]));
      ++at;
    }
    i += 3;
  }
  Check(decoded == path, "the URI form decodes back to the path");
}

std::string UriForm(std::string_view path) {
  std::string form;
  Http::AppendUriPath(path, form);
  return form;
}

void CheckLocation(std::string_view pathInput, std::string_view queryInput) {
  const ExactText path(pathInput);
  const ExactText query(queryInput);

  const std::string kBefore = "/kept";
  std::string appended = kBefore;
  Http::AppendUriPath(path.View(), appended);
  Check(appended.starts_with(kBefore), "the URI form is appended after what was there");
  const std::string_view form = std::string_view(appended).substr(kBefore.size());
  CheckDecodesBack(form, path.View());

  std::string query23;
  bool visible = true;
  for (const char c : query.View()) {
    query23 += c == '#' ? std::string("%23") : std::string(1, c);
    visible = visible && c >= 0x20 && c <= 0x7E;
  }
  const std::string location = StaticFiles::DefaultFilesRedirectTarget("", path.View(), query.View());
  Check(location == Joined({form, "/", query23}), "the location is the URI form, /, and the query");
  Check(location.find('#') == std::string::npos, "the location holds no fragment");
  if (visible) {
    for (const char c : location) {
      Check(c >= 0x20 && c <= 0x7E, "the location of a visible query is a header value");
    }
  }
  // Under a path base that ends in "/", the path's own leading "/" is dropped.
  if (path.View().starts_with('/')) {
    Check(StaticFiles::DefaultFilesRedirectTarget("/base/", path.View(), "") ==
              Joined({"/base/", UriForm(path.View().substr(1)), "/"}),
          "a path base that ends in / takes the path without its /");
  }
  Check(StaticFiles::DefaultFilesRedirectTarget("/base", path.View(), "") == Joined({"/base", form, "/"}),
        "a path base is joined before the path");
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Orvane::Fuzz::FuzzInput input(data, size);
  const std::size_t fraction = input.Byte();
  const std::string_view text = input.Rest();
  const std::size_t split = fraction * text.size() / 255;
  std::string query(text.substr(split));
  if (!query.empty() && query.front() != '?') {
    query.insert(query.begin(), '?');
  }
  Orvane::Fuzz::CheckLocation(text.substr(0, split), query);
  return 0;
}
