// A plain HTTP/1.1 keep-alive client for loopback benchmarks: each of its connections asks for
// one path again and again and reads every answer whole (by its Content-Length) through a
// buffer of the given size, so that a large file's copy is not held back by the client's own
// small reads. Stops after a number of requests per connection or after a time.
//
//   fetch_client --port P --path /x [--connections 1] [--requests N | --seconds S]
//                [--buffer 1048576] [--header "Name: value"]...
//
// Prints "requests=<n> bytes=<body bytes> seconds=<s> statuses=<code>:<count>,...". Exits
// non-zero when a connection failed or an answer could not be read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int Port = 0;
  std::string Path = "/";
  int Connections = 1;
  long Requests = 0;  // per connection; 0: until Seconds have passed
  double Seconds = 10;
  std::size_t Buffer = 1 << 20;
  std::vector<std::string> Headers;
};

struct Tally {
  long Requests = 0;
  long long Bytes = 0;
  std::map<int, long> Statuses;
  bool Failed = false;
};

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The status and the body length of a complete head; -1 for the length when there is none.
bool ReadHead(std::string_view head, int& status, long long& length) {
  if (head.size() < 12 || head.substr(0, 5) != "HTTP/") {
    return false;
  }
  status = std::atoi(std::string(head.substr(9, 3)).c_str());
  length = -1;
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", at + 2);
    const std::string_view line = head.substr(at + 2, end - at - 2);
    if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
      length = std::atoll(std::string(line.substr(15)).c_str());
    }
    at = end;
  }
  return true;
}

void RunConnection(const Settings& settings, const std::string& request, Clock::time_point deadline, Tally& tally) {
  const int fd = Connect(settings.Port);
  if (fd < 0) {
    tally.Failed = true;
    return;
  }
  std::vector<char> buffer(settings.Buffer);
  std::size_t held = 0;  // bytes of the next answer already in the buffer
  while (settings.Requests > 0 ? tally.Requests < settings.Requests : Clock::now() < deadline) {
    if (!SendAll(fd, request)) {
      tally.Failed = true;
      break;
    }
    // The head first, then the body by its length.
    std::size_t headEnd = std::string_view::npos;
    for (;;) {
      headEnd = std::string_view(buffer.data(), held).find("\r\n\r\n");
      if (headEnd != std::string_view::npos || held == buffer.size()) {
        break;
      }
      const ssize_t got = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
      if (got <= 0) {
        break;
      }
      held += static_cast<std::size_t>(got);
    }
    int status = 0;
    long long length = -1;
    if (headEnd == std::string_view::npos || !ReadHead(std::string_view(buffer.data(), headEnd + 2), status, length)) {
      tally.Failed = true;
      break;
    }
    // 304 and 204 carry no body whatever their head says.
    long long left = (length < 0 || status == 304 || status == 204) ? 0 : length;
    const std::size_t start = headEnd + 4;
    const std::size_t inBuffer = held - start;
    if (static_cast<long long>(inBuffer) >= left) {
      // The whole body (and maybe more) is here: keep what follows it.
      const std::size_t used = start + static_cast<std::size_t>(left);
      std::memmove(buffer.data(), buffer.data() + used, held - used);
      held -= used;
    } else {
      left -= static_cast<long long>(inBuffer);
      held = 0;
      while (left > 0) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
          break;
        }
        if (got > left) {
          held = static_cast<std::size_t>(got - left);
          std::memmove(buffer.data(), buffer.data() + left, held);
          left = 0;
          break;
        }
        left -= got;
      }
      if (left > 0) {
        tally.Failed = true;
        break;
      }
    }
    ++tally.Requests;
    tally.Bytes += length > 0 ? length : 0;
    ++tally.Statuses[status];
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr) {
      std::fprintf(stderr, "fetch_client: %s needs a value\n", argv[i]);
      return 2;
    }
    ++i;
    if (name == "--port") {
      settings.Port = std::atoi(value);
    } else if (name == "--path") {
      settings.Path = value;
    } else if (name == "--connections") {
      settings.Connections = std::atoi(value);
    } else if (name == "--requests") {
      settings.Requests = std::atol(value);
    } else if (name == "--seconds") {
      settings.Seconds = std::atof(value);
    } else if (name == "--buffer") {
      settings.Buffer = static_cast<std::size_t>(std::atol(value));
    } else if (name == "--header") {
      settings.Headers.emplace_back(value);
    } else {
      std::fprintf(stderr, "fetch_client: unknown option %s\n", argv[i - 1]);
      return 2;
    }
  }
  if (settings.Port <= 0 || settings.Connections <= 0 || settings.Buffer < 4096) {
    std::fprintf(stderr, "usage: fetch_client --port P --path /x [--connections C] [--requests N | --seconds S]\n");
    return 2;
  }
  std::string request =
      "GET " + settings.Path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(settings.Port) + "\r\n";
  for (const std::string& header : settings.Headers) {
    request += header + "\r\n";
  }
  request += "\r\n";

  std::vector<Tally> tallies(static_cast<std::size_t>(settings.Connections));
  std::vector<std::thread> threads;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.Seconds));
  for (Tally& tally : tallies) {
    threads.emplace_back(
        [&settings, &request, deadline, &tally] { RunConnection(settings, request, deadline, tally); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Tally total;
  for (const Tally& tally : tallies) {
    total.Requests += tally.Requests;
    total.Bytes += tally.Bytes;
    total.Failed = total.Failed || tally.Failed;
    for (const auto& [status, count] : tally.Statuses) {
      total.Statuses[status] += count;
    }
  }
  std::printf("requests=%ld bytes=%lld seconds=%.3f statuses=", total.Requests, total.Bytes, seconds);
  const char* separator = "";
  for (const auto& [status, count] : total.Statuses) {
    std::printf("%s%d:%ld", separator, status, count);
    separator = ",";
  }
  std::printf("\n");
  return total.Failed ? 1 : 0;
}
