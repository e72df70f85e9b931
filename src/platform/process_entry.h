#pragma once
// The process entry: turns the command line into the argument array, calls the program's
// Main on the main thread, and ends the process at once when Main returns (exit code 0).
// An error that leaves Main takes the fatal path: "Unhandled Exception: " and the error's
// full text on standard error, nothing else, then a non-zero exit.

#include <exception>
#include <string>
#include <vector>

namespace Orvane::Platform {

using MainFunction = void (*)(const std::vector<std::string>& args);

[[noreturn]] void RunProcessEntry(int argc, char** argv, MainFunction main);

// Writes the unhandled-error line for the error and ends the process.
[[noreturn]] void FailWithUnhandledError(const std::exception_ptr& error) noexcept;

}  // namespace Orvane::Platform
