// Opens many keep-alive connections to a loopback server, sends one request on each, reads
// the answer's head and then leaves every connection idle, so that the server's memory per
// idle connection can be read. Prints "ready <answered>" once all are idle, holds them until
// it is signalled or --hold seconds have passed, then prints "open <n>": how many the server
// had kept open all along.
//
//   idle_clients --port 8080 [--count 5000] [--batch 200] [--hold 60] [--path /missing]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

volatile sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

struct Connection {
  int fd = -1;
  std::string head;
  bool answered = false;
};

int ConnectTo(const sockaddr_in& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Reads what has arrived; a connection counts as answered once the head is complete. The body
// stays unread in the socket's buffer, which costs the server nothing.
void ReadAnswers(std::vector<Connection>& batch, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<Connection*> owners;
    for (auto& c : batch) {
      if (c.fd >= 0 && !c.answered) {
        waiting.push_back({c.fd, POLLIN, 0});
        owners.push_back(&c);
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (waiting.empty() || left.count() <= 0 || stopRequested) {
      return;
    }
    if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) {
        continue;
      }
      Connection& c = *owners[i];
      char buffer[4096];
      const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(c.fd);
        c.fd = -1;
        continue;
      }
      c.head.append(buffer, static_cast<std::size_t>(got));
      if (c.head.find("\r\n\r\n") != std::string::npos) {
        c.answered = true;
        c.head.clear();
        c.head.shrink_to_fit();
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int count = 5000;
  int batchSize = 200;
  int holdSeconds = 60;
  std::string path = "/missing-file";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (name == "--count") {
      count = std::atoi(argv[i + 1]);
    } else if (name == "--batch") {
      batchSize = std::atoi(argv[i + 1]);
    } else if (name == "--hold") {
      holdSeconds = std::atoi(argv[i + 1]);
    } else if (name == "--path") {
      path = argv[i + 1];
    }
  }
  if (port <= 0 || port > 65535 || count <= 0 || batchSize <= 0) {
    std::fprintf(stderr, "usage: idle_clients --port P [--count N] [--batch N] [--hold S] [--path /x]\n");
    return 2;
  }
  ::signal(SIGTERM, OnSignal);
  ::signal(SIGINT, OnSignal);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";

  std::vector<Connection> all;
  all.reserve(static_cast<std::size_t>(count));
  int failedConnects = 0;
  // In batches, so that the server's accept queue never overflows.
  for (int done = 0; done < count && !stopRequested; done += batchSize) {
    std::vector<Connection> batch;
    for (int i = done; i < count && i < done + batchSize; ++i) {
      Connection c;
      c.fd = ConnectTo(address);
      if (c.fd < 0 || !SendAll(c.fd, request)) {
        ++failedConnects;
        if (c.fd >= 0) {
          ::close(c.fd);
        }
        continue;
      }
      batch.push_back(std::move(c));
    }
    ReadAnswers(batch, 5000);
    for (auto& c : batch) {
      all.push_back(std::move(c));
    }
  }
  int answered = 0;
  for (const auto& c : all) {
    answered += c.answered && c.fd >= 0 ? 1 : 0;
  }
  std::printf("ready %d\n", answered);
  if (failedConnects > 0) {
    std::fprintf(stderr, "idle_clients: %d connections failed\n", failedConnects);
  }
  std::fflush(stdout);

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(holdSeconds);
  while (!stopRequested && std::chrono::steady_clock::now() < until) {
    ::usleep(50 * 1000);
  }
  int stillOpen = 0;
  for (auto& c : all) {
    if (c.fd < 0) {
      continue;
    }
    // Drain what is left of the answer: end of stream means the server has closed its end.
    bool closed = false;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        continue;
      }
      closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    stillOpen += (c.answered && !closed) ? 1 : 0;
    ::close(c.fd);
  }
  std::printf("open %d\n", stillOpen);
  return 0;
}
