#pragma once
// The command line of a Windows process start, kept apart from the system calls so that it
// can be checked on every system.

#include <string>
#include <string_view>

namespace Orvane::Platform {

// The UTF-8 text without the characters that Unicode marks as white space at either end.
std::string_view TrimUnicodeWhiteSpace(std::string_view text) noexcept;

// The command line of a direct start: the trimmed file name between double quotes (none are
// added when it already begins and ends with one), then, only for a non-empty argument text,
// one blank and that text unchanged. Nothing inside either part is escaped.
std::string BuildCommandLine(std::string_view fileName, std::string_view arguments);

}  // namespace Orvane::Platform
