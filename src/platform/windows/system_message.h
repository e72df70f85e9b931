#pragma once
// The system's own message text for an error code (Windows only).

#include <optional>
#include <string>

namespace Orvane::Platform {

// The text from the system's message table in the default language, as UTF-8, without its
// trailing line end and blanks (every trailing character of code 32 or lower); nothing when
// the system has no text for the code, as for the socket codes under some systems.
std::optional<std::string> SystemMessage(unsigned long code);

// The system's text for the code, or "Unknown error (0x...)" with the code in lower-case
// hexadecimal when it has none.
std::string SystemMessageOrUnknown(unsigned long code);

}  // namespace Orvane::Platform
