#pragma once
// The path that the pipeline sees, from the escaped path of a request target.

#include <string>
#include <string_view>

namespace Orvane::Server {

// Every "%" escape is decoded and the bytes read as UTF-8, except "%2F"/"%2f", which stay as
// written; an escape sequence that does not form valid UTF-8 stays as written, and so does a
// "%" without two hex digits. Then "." and ".." segments between "/" separators are removed
// (RFC 3986, 5.2.4); "\" is no separator. The result begins with "/". False for a path the
// server rejects (400): raw bytes above 0x7F that are not valid UTF-8, a decoded NUL, or a
// path that does not begin with "/". `out` is overwritten and keeps its capacity.
bool DecodeRequestPath(std::string_view rawPath, std::string& out);

}  // namespace Orvane::Server
