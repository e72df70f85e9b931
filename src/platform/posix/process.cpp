#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "platform/process_start_error.h"

extern char** environ;

namespace Orvane::Platform {

namespace {

// The spawn functions return the error code instead of setting errno.
void Check(int result) {
  if (result != 0) {
    throw Core::Win32Exception(result, std::generic_category().message(result));
  }
}

// A spawn attribute or file-action object, initialised on creation and destroyed with it.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { Check(Init(&value_)); }
  ~SpawnObject() { Destroy(&value_); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  T* Get() noexcept { return &value_; }

 private:
  T value_;
};

using SpawnAttributes = SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;
using SpawnFileActions =
    SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init, ::posix_spawn_file_actions_destroy>;

// The child starts from a clean slate whatever this process has set up: no blocked signals
// (the console thread blocks SIGINT and SIGQUIT), every disposition at its default (SIGPIPE
// is ignored here), and a process group of its own, so that a Ctrl+C in the terminal reaches
// this program and not the browser.
void SetUpAttributes(SpawnAttributes& attributes) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  Check(::posix_spawnattr_setsigmask(attributes.Get(), &none));
  Check(::posix_spawnattr_setsigdefault(attributes.Get(), &all));
  Check(::posix_spawnattr_setpgroup(attributes.Get(), 0));
  Check(::posix_spawnattr_setflags(attributes.Get(),
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
}

// Standard input, output and error on the null device: nothing the child prints reaches
// this program's console, and it reads nothing meant for us.
void SetUpStandardStreams(SpawnFileActions& actions) {
  Check(::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0));
  Check(::posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0));
  Check(::posix_spawn_file_actions_adddup2(actions.Get(), 1, 2));
}

// Nobody waits for the started program, yet its exit status must be collected or it stays
// behind as a zombie. One thread per child waits for that child alone: waiting for any child
// or ignoring SIGCHLD would take statuses that belong to others.
void ReapWhenDone(pid_t pid) noexcept {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie until this program ends, which harms
    // nothing else; the start itself has succeeded.
  }
}

}  // namespace

Process::~Process() = default;

std::unique_ptr<Process> Process::Start(const ProcessStartInfo& startInfo) {
  if (startInfo.FileName.empty()) {
    throw Core::InvalidOperationException(std::string(kNoFileNameMessage));
  }
  SpawnAttributes attributes;
  SetUpAttributes(attributes);
  SpawnFileActions actions;
  SetUpStandardStreams(actions);

  std::string program = startInfo.FileName;
  std::string argument = startInfo.Arguments;
  std::vector<char*> argv{program.data()};
  if (!argument.empty()) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  // posix_spawnp looks a name without "/" up on PATH and reports a program that cannot be
  // found or run as its own failure, not as a child that ends at once.
  pid_t pid = 0;
  Check(::posix_spawnp(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ));
  ReapWhenDone(pid);
  return std::unique_ptr<Process>(new Process(static_cast<int>(pid), nullptr));
}

}  // namespace Orvane::Platform
