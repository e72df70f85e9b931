#pragma once
// Percent-encoding of URI paths (RFC 3986, 2.1), both ways.

#include <string>
#include <string_view>

namespace Orvane::Http {

// Appends the path `raw` with its "%" escapes decoded to `out`, and the decoded bytes read as
// UTF-8, except "%2F"/"%2f", which stay as written so that they never become separators; an
// escape sequence that does not form valid UTF-8 stays as written, and so does a "%" without
// two hex digits. False, with `out` as it was, for raw bytes above 0x7F that are not valid
// UTF-8 (RFC 3629) and for a NUL, raw or decoded. `out` keeps its capacity.
bool AppendDecodedPath(std::string_view raw, std::string& out);

// Appends the URI form of the path `path` to `out`: ASCII letters and digits, "@" and
// ! $ & ' ( ) * + , - . / : ; = _ ~ stay as they are, and so does a "%" followed by two hex
// digits, together with them; every other byte (control bytes, SP, DEL, the rest of ASCII's
// punctuation, and each byte of a non-ASCII character's UTF-8 form) becomes "%" and two
// uppercase hex digits. The result holds only visible ASCII. `out` keeps its contents and
// capacity; nothing is allocated when the result fits.
void AppendUriPath(std::string_view path, std::string& out);

}  // namespace Orvane::Http
