#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <thread>

namespace Orvane::Testing {

namespace {

void ThrowErrno(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// The pointers refer into the given strings, so the vector must stay alive and unchanged while
// they are used. The closing null ends the list for posix_spawn.
std::vector<char*> CStrings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& item : items) {
    out.push_back(item.data());
  }
  out.push_back(nullptr);
  return out;
}

void CloseAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

// What a child that could not start its program writes to the status pipe. The child is a copy
// of the parent's image, so the call's name, a literal, lies at the same address in both.
struct StartFailure {
  const char* call;
  int error;
};

// What the child needs between fork and exec, all of it made before the fork.
struct ChildStart {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* workingDirectory = nullptr;
  int outFd = -1;
  int errFd = -1;
  int statusFd = -1;
  pid_t parent = -1;
  struct sigaction defaultAction {};
  sigset_t mask{};
};

[[noreturn]] void FailStart(const ChildStart& start, const char* call) {
  const StartFailure failure{call, errno};
  [[maybe_unused]] const ssize_t written = ::write(start.statusFd, &failure, sizeof failure);
  ::_exit(127);
}

// Makes `from` the descriptor `to`, open across exec. dup2 onto itself keeps the close-on-exec
// flag, so that case clears it instead.
bool MoveDescriptor(int from, int to) {
  if (from == to) {
    return ::fcntl(to, F_SETFD, 0) == 0;
  }
  return ::dup2(from, to) == to;
}

// The child's side of the start: async-signal-safe calls only.
[[noreturn]] void StartChild(const ChildStart& start) {
#if defined(__linux__)
  // The child dies with the thread that started it, even when that one is killed and cannot
  // clean up. If the parent has already ended, the signal will never come: give up.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    FailStart(start, "prctl");
  }
  if (::getppid() != start.parent) {
    ::_exit(127);
  }
#endif
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    ::sigaction(signalNumber, &start.defaultAction, nullptr);  // SIGKILL, SIGSTOP and the C library's own refuse
  }
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0) {
    FailStart(start, "open");
  }
  if (in != 0) {
    if (::dup2(in, 0) != 0) {
      FailStart(start, "dup2");
    }
    ::close(in);
  }
  if (!MoveDescriptor(start.outFd, 1) || !MoveDescriptor(start.errFd, 2)) {
    FailStart(start, "dup2");
  }
  if (::chdir(start.workingDirectory) != 0) {
    FailStart(start, "chdir");
  }
  ::sigprocmask(SIG_SETMASK, &start.mask, nullptr);
  ::execve(start.program, start.argv, start.envp);
  FailStart(start, "execve");
}

// Reads up to `size` bytes, until the end of the stream; how many came.
std::size_t ReadAll(int fd, void* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(into) + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

// Does a single read and returns true if it brought bytes. End of stream or a real error closes
// the descriptor and sets the caller's copy to -1; an interrupted or empty read leaves it open for
// another try.
bool ReadSome(int& fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    ::close(fd);
    fd = -1;
  }
  return false;
}

}  // namespace

Environment BaseEnvironment() {
  Environment env;
  env["PATH"] = "/usr/bin:/bin";
  // Sanitizer builds: the children report through the same options as the tests. Wine: the
  // children use the same prefix and server as the tests.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "WINEPREFIX", "WINEDEBUG",
                           "WINEDLLOVERRIDES", "WINESERVER"}) {
    if (const char* value = std::getenv(name)) {
      env[name] = value;
    }
  }
  // Wine reads the names of Linux files in the character set of the locale; the tests write
  // them in UTF-8.
  if (ORVANE_TARGET_WINDOWS != 0) {
    env["LC_CTYPE"] = "C.UTF-8";
  }
  return env;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, const std::string& workingDirectory) {
  // Everything the child needs is made here: between fork and exec a multi-threaded process
  // may call only async-signal-safe functions.
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int statusPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(statusPipe, O_CLOEXEC) != 0) {
    const int error = errno;
    CloseAll({outPipe[0], outPipe[1], errPipe[0], errPipe[1], statusPipe[0], statusPipe[1]});
    errno = error;
    ThrowErrno("pipe2");
  }
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) {
    envStrings.push_back(name + "=" + value);
  }
  auto argv = CStrings(argvStrings);
  auto envp = CStrings(envStrings);
  ChildStart start;
  start.program = program.c_str();
  start.argv = argv.data();
  start.envp = envp.data();
  start.workingDirectory = workingDirectory.c_str();
  start.outFd = outPipe[1];
  start.errFd = errPipe[1];
  start.statusFd = statusPipe[1];
  start.parent = ::getpid();
  start.defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&start.defaultAction.sa_mask);
  sigemptyset(&start.mask);

  // All signals stay blocked across the fork, so that none runs one of our handlers in the
  // child before it has set them back to the default.
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_ = ::fork();
  if (pid_ == 0) {
    StartChild(start);
  }
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  CloseAll({outPipe[1], errPipe[1], statusPipe[1]});
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (pid_ < 0) {
    CloseAll({outFd_, errFd_, statusPipe[0]});
    errno = forkError;
    ThrowErrno("fork");
  }
  // The status pipe closes on exec; a report before that is a failed start.
  StartFailure failure{};
  const std::size_t got = ReadAll(statusPipe[0], &failure, sizeof failure);
  ::close(statusPipe[0]);
  if (got == sizeof failure) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    CloseAll({outFd_, errFd_});
    errno = failure.error;
    ThrowErrno(failure.call);
  }
}

ChildProcess::~ChildProcess() {
  // A reaped child is not signalled, because its process number may already belong to another
  // program. After the kill, waitpid removes the zombie.
  if (!exit_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (outFd_ >= 0) {
    ::close(outFd_);
  }
  if (errFd_ >= 0) {
    ::close(errFd_);
  }
}

void ChildProcess::Signal(int signalNumber) const { ::kill(pid_, signalNumber); }

// Waits until either stream has something or the time passes, then reads at most one buffer from
// each. poll skips negative descriptors, so a finished stream needs no special case, and with both
// finished the call is just a pause.
void ChildProcess::Pump(std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  const int n = ::poll(fds, 2, static_cast<int>(timeout.count()));
  if (n <= 0) {
    return;
  }
  // Any event counts, not just POLLIN: a hang-up must also reach ReadSome, which then closes the
  // descriptor.
  if (fds[0].revents != 0) {
    ReadSome(outFd_, out_);
  }
  if (fds[1].revents != 0) {
    ReadSome(errFd_, err_);
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out_.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (outFd_ < 0 && errFd_ < 0)) {
      return false;
    }
    Pump(std::min(left, std::chrono::milliseconds(100)));
  }
  return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exit_) {
    int status = 0;
    // Does not block, so the loop can go on emptying the pipes. A child that fills a pipe nobody
    // reads would hang in its write and never end.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The child keeps running after a time-out, and a later call may wait again.
      return std::nullopt;
    }
    Pump(std::chrono::milliseconds(20));
  }
  // Output written just before the end may still be in the pipes, so they are read until both
  // close.
  while (outFd_ >= 0 || errFd_ >= 0) {
    Pump(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() > deadline + std::chrono::seconds(2)) {
      break;  // a grandchild holds the pipe; what was read is enough
    }
  }
  return exit_;
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // Nothing reserves the port after the close, so another program could take it before the caller
  // does.
  return ntohs(address.sin_port);
}

bool WaitUntilPortFree(int port, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool free = true;
    for (const int family : {AF_INET, AF_INET6}) {
      const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int on = 1;
      // Connections of earlier runs may wait in TIME_WAIT; Wine binds with the system's
      // address reuse, so only a listener counts.
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_storage storage{};
      socklen_t length = 0;
      if (family == AF_INET6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
      } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
      }
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
      ::close(fd);
      // EADDRNOTAVAIL on IPv6 means that the machine has no such loopback address, so nothing can
      // be listening there.
      free = free && (bound || (family == AF_INET6 && errno == EADDRNOTAVAIL));
    }
    if (free) {
      return true;
    }
    // Checked after the probe, so the port is tried at least once even with a zero time-out.
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Exchange(const std::string& host, int port, const std::string& request, std::chrono::milliseconds timeout) {
  const bool v6 = host.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a->sin_addr);
    length = sizeof *a;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    ::close(fd);
    return "connect failed";
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string response;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[8192];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      break;
    }
    response.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return response;
}

std::string FindProgram(const std::string& name, const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) {
      continue;
    }
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
      return candidate;
    }
  }
  return {};
}

std::string RunCommand(const std::vector<std::string>& argv, int* exitCode) {
  // Declared before the child so that it is destroyed after it: the child is ended before its
  // working folder goes.
  TempFolder here;
  ChildProcess child(argv.front(), {argv.begin() + 1, argv.end()}, BaseEnvironment(), here.Path());
  // A command still running after 20 seconds is reported as -1 and killed when child goes out of
  // scope.
  const auto code = child.WaitForExit(std::chrono::seconds(20));
  if (exitCode != nullptr) {
    *exitCode = code.value_or(-1);
  }
  return child.Output();
}

}  // namespace Orvane::Testing
