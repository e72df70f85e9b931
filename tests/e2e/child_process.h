#pragma once
// A real child process for end-to-end tests: started with a controlled environment and
// working directory, its standard output and error captured through pipes.
//
// On Linux the child gets SIGKILL when the test ends, however it ends (a time-out kills the
// test program, which can clean nothing up). That parent-death signal belongs to the thread
// that started the child, not the process: start a ChildProcess only on a thread that lives
// as long as the child should, such as the test's own.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace Orvane::Testing {

using Environment = std::map<std::string, std::string>;

// The environment every end-to-end test starts from: PATH and nothing of ours. No HOME: the
// programs under test get an empty one of their own (StartTarget).
Environment BaseEnvironment();

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const Environment& environment,
               const std::string& workingDirectory);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signalNumber) const;

  // Reads standard output until it contains `text` or the time-out passes; true when found.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the child to end, reading both streams; nullopt on time-out. The value is the
  // exit code, or 128 + the signal number when a signal ended it.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));

  const std::string& Output() const { return out_; }
  const std::string& Errors() const { return err_; }

 private:
  void Pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> exit_;
};

// A free TCP port on the loopback interfaces (bound to port 0 and released again).
int FreePort();

// Waits, at most `timeout`, until nothing listens on the port on either loopback address;
// true when it is free.
bool WaitUntilPortFree(int port, std::chrono::milliseconds timeout);

// Sends `request` over a new connection to host:port and returns everything received until
// the peer closes or `timeout` passes.
std::string Exchange(const std::string& host, int port, const std::string& request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The full path of the program `name` on the search path `path` (":" between folders);
// empty when none of its folders holds an executable file of that name.
std::string FindProgram(const std::string& name, const std::string& path);

// Runs a command to its end and returns its standard output (for curl).
std::string RunCommand(const std::vector<std::string>& argv, int* exitCode = nullptr);

}  // namespace Orvane::Testing
