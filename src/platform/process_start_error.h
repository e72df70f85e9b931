#pragma once
// The messages of a failed process start.

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Platform {

// The message of an empty FileName, checked before anything is created.
inline constexpr std::string_view kNoFileNameMessage =
    "Cannot start process because a file name has not been provided.";

// The message of a failed creation: a fixed text for a file that is no valid program (codes
// 193 and 216), else the system's text for the code without trailing characters of code 32
// or lower, else "Unknown error (0x...)" with the code in lower-case hexadecimal.
std::string ProcessStartErrorMessage(unsigned long code, std::optional<std::string_view> systemText);

}  // namespace Orvane::Platform
