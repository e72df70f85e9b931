// Spawns a server and measures the time from the spawn to the first byte of its first answer
// on a loopback port. The server keeps running; its process id is printed so that the caller
// can measure it further and stop it.
//
//   first_answer --port P [--cpus 0-3] [--log FILE] [--timeout-ms 10000] -- COMMAND [ARGS...]
//
// Prints "pid=<pid> first_answer_us=<microseconds>"; exits non-zero when the server ends or
// does not answer in time.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// "0-3,6" → a CPU set; false on a malformed list.
bool ParseCpuList(std::string_view text, cpu_set_t& set) {
  CPU_ZERO(&set);
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string piece(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    int first = 0;
    int last = 0;
    const int fields = std::sscanf(piece.c_str(), "%d-%d", &first, &last);
    if (fields == 1) {
      last = first;
    } else if (fields != 2) {
      return false;
    }
    if (first < 0 || last < first || last >= CPU_SETSIZE) {
      return false;
    }
    for (int cpu = first; cpu <= last; ++cpu) {
      CPU_SET(cpu, &set);
    }
  }
  return true;
}

// One attempt: connect, ask, and wait for the first byte. False while nothing listens yet or
// the connection ends without an answer.
bool TryFirstAnswer(int port, int waitMs) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET /missing-file HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      pollfd wait{fd, POLLIN, 0};
      char byte = 0;
      answered = ::poll(&wait, 1, waitMs) > 0 && ::recv(fd, &byte, 1, 0) == 1;
    }
  }
  ::close(fd);
  return answered;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int timeoutMs = 10000;
  const char* log = "/dev/null";
  const char* cpus = nullptr;
  int command = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--") {
      command = i + 1;
      break;
    }
    if (i + 1 >= argc) {
      break;
    }
    if (name == "--port") {
      port = std::atoi(argv[++i]);
    } else if (name == "--timeout-ms") {
      timeoutMs = std::atoi(argv[++i]);
    } else if (name == "--log") {
      log = argv[++i];
    } else if (name == "--cpus") {
      cpus = argv[++i];
    }
  }
  cpu_set_t set;
  if (port <= 0 || port > 65535 || command < 0 || command >= argc || (cpus != nullptr && !ParseCpuList(cpus, set))) {
    std::fprintf(stderr, "usage: first_answer --port P [--cpus LIST] [--log FILE] [--timeout-ms MS] -- COMMAND...\n");
    return 2;
  }

  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    if (cpus != nullptr) {
      ::sched_setaffinity(0, sizeof set, &set);
    }
    const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
      ::dup2(in, STDIN_FILENO);
    }
    ::execvp(argv[command], argv + command);
    std::perror("exec");
    ::_exit(127);
  }

  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (TryFirstAnswer(port, 1000)) {
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      std::printf("pid=%d first_answer_us=%lld\n", static_cast<int>(child), static_cast<long long>(micros));
      return 0;
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "first_answer: the server ended (status %d) before answering\n",
                   WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      return 1;
    }
    ::usleep(100);
  }
  std::fprintf(stderr, "first_answer: no answer within %d ms\n", timeoutMs);
  std::printf("pid=%d first_answer_us=\n", static_cast<int>(child));
  return 1;
}
