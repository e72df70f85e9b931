#pragma once
// Starting another program. Every start is direct: no shell is involved, the started program
// inherits this program's environment and current directory, and none of its standard streams
// is redirected by the caller. A start never waits for the started program.

#include <memory>
#include <string>
#include <utility>

namespace Orvane::Platform {

// What to start. A new description has every field at its default.
struct ProcessStartInfo {
  ProcessStartInfo() = default;
  explicit ProcessStartInfo(std::string fileName) : FileName(std::move(fileName)) {}
  ProcessStartInfo(std::string fileName, std::string arguments)
      : FileName(std::move(fileName)), Arguments(std::move(arguments)) {}

  // The program to start. On Linux and macOS a name without "/" is looked up on PATH.
  std::string FileName;
  // The argument text. On Windows it follows the program on the command line unchanged; on
  // Linux and macOS a text that is not empty reaches the program as one argument.
  std::string Arguments;
  // Windows: run a console program without a console window. No effect elsewhere.
  bool CreateNoWindow = false;
};

// A started process. Dropping it neither waits for nor ends the process.
class Process {
 public:
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  int Id() const noexcept { return id_; }

  // Starts the described program and returns as soon as the system has created the process.
  // Returns nothing when the system reported success without a usable process handle.
  // Raises InvalidOperationException for an empty FileName and Win32Exception, carrying the
  // system's error code, when the program cannot be found or run.
  static std::unique_ptr<Process> Start(const ProcessStartInfo& startInfo);
  static std::unique_ptr<Process> Start(std::string fileName, std::string arguments);

 private:
  Process(int id, void* handle) noexcept : id_(id), handle_(handle) {}

  int id_;
  void* handle_;  // the process handle on Windows; unused elsewhere
};

}  // namespace Orvane::Platform
