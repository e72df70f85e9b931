#pragma once
// Percent-encoding of URI components (RFC 3986, 2.1).

#include <string>
#include <string_view>

namespace Orvane::Http {

// Appends the URI form of the path `path` to `out`: ASCII letters and digits, "@" and
// ! $ & ' ( ) * + , - . / : ; = _ ~ stay as they are, and so does a "%" followed by two hex
// digits, together with them; every other byte (control bytes, SP, DEL, the rest of ASCII's
// punctuation, and each byte of a non-ASCII character's UTF-8 form) becomes "%" and two
// uppercase hex digits. The result holds only visible ASCII. `out` keeps its contents and
// capacity; nothing is allocated when the result fits.
void AppendUriPath(std::string_view path, std::string& out);

}  // namespace Orvane::Http
