#pragma once
// The process environment and working directory.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane::Platform {

// Every environment variable of the process, in the order the system keeps them.
std::vector<std::pair<std::string, std::string>> EnvironmentVariables();

// Whether a variable of exactly this name exists, names compared as the system compares
// them (case-sensitive on Linux and macOS, ignoring case on Windows).
bool EnvironmentNamesEqual(std::string_view a, std::string_view b) noexcept;

// The current working directory in full, however long, as the system reports it; on Windows
// short (8.3) name components are replaced by their long names. Fails by the error table,
// without a path.
std::string CurrentDirectory();

// The folder that holds the program's executable, ending with a directory separator.
std::string ApplicationBaseDirectory();

}  // namespace Orvane::Platform
