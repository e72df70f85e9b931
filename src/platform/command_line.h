#pragma once
// The program's arguments as the system hands them over.

#include <string>
#include <vector>

namespace Orvane::Platform {

// The arguments the process was started with, as UTF-8, in their order, without the program's
// own name: `argv` from the second entry on where the system passes the arguments as they
// are; on Windows the wide command line split by the system's own rules, since `argv` there
// holds the arguments in the ANSI code page, which cannot hold every character.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace Orvane::Platform
