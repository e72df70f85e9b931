#pragma once
// The path that the pipeline sees, from the escaped path of a request target.

#include <string>
#include <string_view>

namespace Orvane::Server {

// The escapes are decoded as AppendDecodedPath says ("%2F" stays as written; escapes that do
// not form UTF-8 stay as written). Then "." and ".." segments between "/" separators are
// removed (RFC 3986, 5.2.4); "\" is no separator. The result begins with "/". False for a path
// the server rejects (400): raw bytes above 0x7F that are not valid UTF-8, a NUL, or a path
// that does not begin with "/". `out` is overwritten and keeps its capacity.
bool DecodeRequestPath(std::string_view rawPath, std::string& out);

}  // namespace Orvane::Server
