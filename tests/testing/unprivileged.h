#pragma once
// Runs a check as a user without special rights. Tests run as root in CI, and root may write
// everywhere, so a test of a refused write drops to the user nobody in a child process.

#if !defined(_WIN32)
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace Orvane::Testing {

struct UnprivilegedResult {
  bool Ran = false;  // false: the check could not run unprivileged; Text says why
  std::string Text;  // what the check returned
};

// Runs `check` unprivileged: in this process when it has no special rights, else in a child
// process that has given them up for the user and group nobody (65534). An error escaping
// the check becomes its text.
#if defined(_WIN32)
// Under Wine every program runs as the owner of its prefix, with that user's rights.
inline UnprivilegedResult RunUnprivileged(const std::function<std::string()>&) {
  return {false, "no other user to run as on this system's test run"};
}
#else
inline UnprivilegedResult RunUnprivileged(const std::function<std::string()>& check) {
  auto guarded = [&check]() -> std::string {
    try {
      return check();
    } catch (const std::exception& error) {
      return std::string("unexpected error: ") + error.what();
    }
  };
  if (::geteuid() != 0) {
    return {true, guarded()};
  }
  int channel[2];
  if (::pipe(channel) != 0) {
    return {false, "no pipe"};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return {false, "no child process"};
  }
  if (child == 0) {
    ::close(channel[0]);
    constexpr uid_t kNobody = 65534;
    std::string text;
    char ran = 1;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ran = 0;
      text = std::string("cannot become the user nobody: ") + std::strerror(errno);
    } else {
      text = guarded();
    }
    text.insert(text.begin(), ran);
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = ::write(channel[1], text.data() + written, text.size() - written);
      if (n <= 0) {
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (text.empty()) {
    return {false, "the child process gave no answer"};
  }
  return {text[0] == 1, text.substr(1)};
}
#endif

}  // namespace Orvane::Testing
