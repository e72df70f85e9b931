#pragma once
// UTF-8 and the system's wide texts, and the long-path form of a path (Windows only).

#include <string>
#include <string_view>

namespace Orvane::Platform {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// The wide form of an absolute path for the file-system calls: paths of 248 characters or more
// get the "\\?\" (or "\\?\UNC\") prefix, which lifts the length limit of the older calls. The
// prefix also turns off the system's own normalisation, so the path must be normalised already.
std::wstring SystemPath(std::string_view path);

}  // namespace Orvane::Platform
