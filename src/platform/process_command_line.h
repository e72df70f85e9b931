#pragma once
// The plain-text rules of a Windows process start, kept apart from the system calls so that
// they can be checked on every system.

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Platform {

// The message of an empty FileName, checked before anything is created.
inline constexpr std::string_view kNoFileNameMessage = "Cannot start process because a file name has not been provided.";

// The UTF-8 text without the characters that Unicode marks as white space at either end.
std::string_view TrimUnicodeWhiteSpace(std::string_view text) noexcept;

// The command line of a direct start: the trimmed file name between double quotes (none are
// added when it already begins and ends with one), then, only for a non-empty argument text,
// one blank and that text unchanged. Nothing inside either part is escaped.
std::string BuildCommandLine(std::string_view fileName, std::string_view arguments);

// The message of a failed creation: a fixed text for a file that is no valid program (codes
// 193 and 216), else the system's text for the code without trailing characters of code 32
// or lower, else "Unknown error (0x...)" with the code in lower-case hexadecimal.
std::string ProcessStartErrorMessage(unsigned long code, std::optional<std::string_view> systemText);

}  // namespace Orvane::Platform
