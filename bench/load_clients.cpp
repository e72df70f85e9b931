// Load on a loopback server's real files, with every answer checked byte for byte against the
// files themselves. Three runs:
//
//   mix       --connections N keep-alive connections, all open at once, each asking --requests
//             requests in turn from a mix of the 1 KiB page, the 100 KiB image, "/" (the
//             default document) and ranges of both;
//   pipeline  the same mix, --depth requests sent ahead on each connection before the first
//             answer is read, kept that deep until --requests are answered;
//   slow      --readers readers of one large file, each with a small receive buffer: a share
//             of them (--below) read at --slow-rate bytes/s, the others at --fair-rate, for
//             --seconds; meanwhile a normal client asks for the page again and again on one
//             keep-alive connection and its answer times are kept.
//
// While it runs it samples the server's resident memory and open descriptors (--pid). Every
// connection, wait and run is bounded in time; only 127.0.0.1 is contacted.
//
//   load_clients mix --port P --site DIR [--pid PID] [--connections 10000] [--requests 12]
//                [--threads 4] [--timeout 120]
//   load_clients pipeline --port P --site DIR [--connections 100] [--depth 32] [--requests 2000]
//   load_clients slow --port P --site DIR [--readers 1000] [--below 500] [--slow-rate 100]
//                [--fair-rate 4096] [--seconds 30] [--file /big.bin] [--rcvbuf 4096]
//
// With --stopping 1 (mix and pipeline) the server is being stopped meanwhile: a connection
// that it closes between two answers counts apart, one closed within an answer is an error.
//
// The site folder holds page.html, image.png and index.html (and, for slow, the large file).
// Output: "key value" lines, then "errors <n>"; the exit code is 1 when any answer was wrong
// or missing.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Options {
  std::string mode;
  int port = 0;
  std::string site;
  int pid = 0;
  int connections = 10000;
  int requests = 12;
  int depth = 1;
  int threads = 4;
  int timeout = 120;
  int readers = 1000;
  int below = 500;
  double slowRate = 100;
  double fairRate = 4096;
  int seconds = 30;
  std::string file = "/big.bin";
  int rcvbuf = 4096;
  // The server is being stopped: a connection that it closes between two answers is no error,
  // one that it closes within an answer (a cut answer) is.
  bool stopping = false;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "load_clients: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the server's figures ---------------------------------------------------------------

long ResidentKib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

int OpenDescriptors(int pid) {
  DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (dir == nullptr) {
    return -1;
  }
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  ::closedir(dir);
  return count;
}

// Samples the server every 200 ms while a run lasts.
class Sampler {
 public:
  explicit Sampler(int pid) : pid_(pid) {
    if (pid_ <= 0) {
      return;
    }
    Sample();
    startRss_ = maxRss_;
    startFds_ = maxFds_;
    thread_ = std::thread([this] {
      while (!stop_) {
        Sample();
        for (int i = 0; i < 20 && !stop_; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    });
  }
  ~Sampler() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  void Print() const {
    if (pid_ <= 0) {
      return;
    }
    std::printf("server_rss_kib_start %ld\nserver_rss_kib_max %ld\nserver_fds_start %d\nserver_fds_max %d\n", startRss_,
                maxRss_.load(), startFds_, maxFds_.load());
  }

 private:
  void Sample() {
    maxRss_ = std::max(maxRss_.load(), ResidentKib(pid_));
    maxFds_ = std::max(maxFds_.load(), OpenDescriptors(pid_));
  }

  int pid_;
  long startRss_ = -1;
  int startFds_ = -1;
  std::atomic<long> maxRss_{-1};
  std::atomic<int> maxFds_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---- sockets ----------------------------------------------------------------------------

int OpenSocket(int rcvbuf, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) {
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (rcvbuf > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  }
  return fd;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// ---- the answers expected -----------------------------------------------------------------

struct Expected {
  std::string request;
  int status;
  std::string_view body;
};

struct Site {
  std::string page;
  std::string image;
  std::string index;
};

// The mix: for connection `c`, request `r`. Ranges move with the connection, so that many
// different parts of the image are asked for.
Expected MixRequest(const Site& site, int c, int r) {
  const std::string host = "Host: 127.0.0.1\r\n";
  switch ((c + r) % 6) {
    case 0:
      return {"GET /page.html HTTP/1.1\r\n" + host + "\r\n", 200, site.page};
    case 1:
      return {"GET /image.png HTTP/1.1\r\n" + host + "\r\n", 200, site.image};
    case 2:
      return {"GET /?t=" + std::to_string(c) + " HTTP/1.1\r\n" + host + "\r\n", 200, site.index};
    case 3: {
      const std::size_t first = (static_cast<std::size_t>(c) * 997) % (site.image.size() - 5000);
      const std::size_t last = first + 4095;
      return {"GET /image.png HTTP/1.1\r\n" + host + "Range: bytes=" + std::to_string(first) + "-" +
                  std::to_string(last) + "\r\n\r\n",
              206, std::string_view(site.image).substr(first, 4096)};
    }
    case 4:
      return {"GET /image.png HTTP/1.1\r\n" + host + "Range: bytes=-1000\r\n\r\n", 206,
              std::string_view(site.image).substr(site.image.size() - 1000)};
    default:
      return {"GET /page.html HTTP/1.1\r\n" + host + "Range: bytes=100-\r\n\r\n", 206,
              std::string_view(site.page).substr(100)};
  }
}

// Reads one answer at a time out of the bytes received, checking it as it comes.
class AnswerReader {
 public:
  enum class Result { NeedMore, Done, Wrong };

  void Expect(int status, std::string_view body) {
    status_ = status;
    body_ = body;
    head_.clear();
    inHead_ = true;
    offset_ = 0;
  }

  // Consumes from `data`; `used` tells how much.
  Result Feed(const char* data, std::size_t size, std::size_t& used, std::string& why) {
    used = 0;
    if (inHead_) {
      const std::size_t before = head_.size();
      head_.append(data, size);
      const std::size_t end = head_.find("\r\n\r\n");
      if (end == std::string::npos) {
        used = size;
        if (head_.size() > 16384) {
          why = "head too long";
          return Result::Wrong;
        }
        return Result::NeedMore;
      }
      used = end + 4 - before;
      head_.resize(end + 4);
      int status = 0;
      if (std::sscanf(head_.c_str(), "HTTP/1.1 %d", &status) != 1 || status != status_) {
        why = "status " + head_.substr(0, head_.find("\r\n"));
        return Result::Wrong;
      }
      const std::size_t length = head_.find("\r\nContent-Length: ");
      if (length == std::string::npos || std::strtoull(head_.c_str() + length + 18, nullptr, 10) != body_.size()) {
        why = "length";
        return Result::Wrong;
      }
      inHead_ = false;
      data += used;
      size -= used;
    }
    const std::size_t take = std::min(size, body_.size() - offset_);
    if (std::memcmp(data, body_.data() + offset_, take) != 0) {
      why = "body differs";
      return Result::Wrong;
    }
    offset_ += take;
    used += take;
    return offset_ == body_.size() ? Result::Done : Result::NeedMore;
  }

  // Some of an answer has arrived, but not all of it.
  bool InProgress() const { return inHead_ ? !head_.empty() : offset_ < body_.size(); }

 private:
  int status_ = 0;
  std::string_view body_;
  std::string head_;
  bool inHead_ = true;
  std::size_t offset_ = 0;
};

// ---- mix and pipeline ---------------------------------------------------------------------

struct Connection {
  int fd = -1;
  int index = 0;
  bool connected = false;
  bool failed = false;
  bool ended = false;  // closed by the server between two answers while it stops
  int sent = 0;        // requests written whole
  int answered = 0;    // answers read and checked
  std::string out;     // bytes still to write
  std::size_t outOffset = 0;
  AnswerReader reader;
  std::vector<Clock::time_point> sentAt;  // per outstanding request, oldest first
};

struct Totals {
  std::mutex mutex;
  long errors = 0;
  long endedBetweenAnswers = 0;
  std::map<std::string, long> why;
};

class Worker {
 public:
  Worker(const Options& options, const Site& site, int first, int count, Totals& totals)
      : options_(options), site_(site), totals_(totals) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < count; ++i) {
      connections_.push_back(std::make_unique<Connection>());
      connections_.back()->index = first + i;
    }
  }
  ~Worker() {
    CloseAll();
    ::close(epoll_);
  }

  // Opens every connection, at most `batch` attempts in flight at once; true when all stand.
  void ConnectAll(Clock::time_point deadline) {
    const sockaddr_in address = Loopback(options_.port);
    constexpr std::size_t kBatch = 128;
    for (std::size_t start = 0; start < connections_.size(); start += kBatch) {
      const std::size_t end = std::min(connections_.size(), start + kBatch);
      int waiting = 0;
      for (std::size_t i = start; i < end; ++i) {
        Connection& c = *connections_[i];
        c.fd = OpenSocket(0, false);
        if (c.fd < 0) {
          Fail(c, "socket");
          continue;
        }
        const int result = ::connect(c.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (result != 0 && errno != EINPROGRESS) {
          Fail(c, "connect");
          continue;
        }
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN | EPOLLET;
        event.data.ptr = &c;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event);
        ++waiting;
      }
      while (waiting > 0 && Clock::now() < deadline) {
        epoll_event events[256];
        const int n = ::epoll_wait(epoll_, events, 256, 100);
        for (int e = 0; e < n; ++e) {
          Connection& c = *static_cast<Connection*>(events[e].data.ptr);
          if (c.connected || c.failed) {
            continue;
          }
          int error = 0;
          socklen_t size = sizeof error;
          ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size);
          if (error != 0) {
            Fail(c, "connect");
          } else {
            c.connected = true;
          }
          --waiting;
        }
      }
    }
    for (auto& c : connections_) {
      if (!c->connected && !c->failed) {
        Fail(*c, "connect timed out");
      }
    }
  }

  // Runs every connection's requests to the end or to the deadline.
  void Run(Clock::time_point deadline) {
    for (auto& c : connections_) {
      if (c->connected && !c->failed) {
        Pump(*c);
      }
    }
    int active = 0;
    for (auto& c : connections_) {
      active += Finished(*c) ? 0 : 1;
    }
    std::vector<char> buffer(1 << 17);
    while (active > 0 && Clock::now() < deadline) {
      epoll_event events[256];
      const int n = ::epoll_wait(epoll_, events, 256, 100);
      for (int e = 0; e < n; ++e) {
        Connection& c = *static_cast<Connection*>(events[e].data.ptr);
        if (Finished(c)) {
          continue;
        }
        if ((events[e].events & EPOLLIN) != 0 || (events[e].events & (EPOLLHUP | EPOLLERR)) != 0) {
          Receive(c, buffer);
        }
        if (!Finished(c)) {
          Pump(c);
        }
        if (Finished(c)) {
          --active;
        }
      }
    }
    for (auto& c : connections_) {
      if (!Finished(*c)) {
        Fail(*c, "timed out");
      }
    }
  }

  void CloseAll() {
    for (auto& c : connections_) {
      if (c->fd >= 0) {
        ::close(c->fd);
        c->fd = -1;
      }
    }
  }

  std::vector<double> latencies;
  long answered = 0;

 private:
  bool Finished(const Connection& c) const { return c.failed || c.ended || c.answered == options_.requests; }

  // The server closed the connection: while it stops, that is fine between two answers.
  void ClosedByServer(Connection& c, const std::string& why) {
    if (options_.stopping && !c.reader.InProgress()) {
      c.ended = true;
      std::lock_guard lock(totals_.mutex);
      ++totals_.endedBetweenAnswers;
      return;
    }
    Fail(c, c.reader.InProgress() ? why + " within an answer" : why);
  }

  void Fail(Connection& c, const std::string& why) {
    if (c.failed) {
      return;
    }
    c.failed = true;
    std::lock_guard lock(totals_.mutex);
    ++totals_.errors;
    ++totals_.why[why];
  }

  // Queues requests while fewer than the depth are outstanding, then writes what it can.
  void Pump(Connection& c) {
    while (c.sent < options_.requests && c.sent - c.answered < options_.depth) {
      const Expected next = MixRequest(site_, c.index, c.sent);
      c.out.append(next.request);
      c.sentAt.push_back(Clock::now());
      if (c.sent == c.answered) {
        c.reader.Expect(next.status, next.body);
      }
      ++c.sent;
    }
    while (c.outOffset < c.out.size()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.outOffset, c.out.size() - c.outOffset, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno != EAGAIN) {
          ClosedByServer(c, std::string("send: ") + std::strerror(errno));
        }
        return;
      }
      c.outOffset += static_cast<std::size_t>(n);
    }
    c.out.clear();
    c.outOffset = 0;
  }

  void Receive(Connection& c, std::vector<char>& buffer) {
    for (;;) {
      const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
      if (n == 0) {
        ClosedByServer(c, "closed by the server");
        return;
      }
      if (n < 0) {
        if (errno != EAGAIN) {
          ClosedByServer(c, std::string("recv: ") + std::strerror(errno));
        }
        return;
      }
      const char* data = buffer.data();
      std::size_t left = static_cast<std::size_t>(n);
      while (left > 0) {
        if (c.answered >= c.sent) {
          Fail(c, "bytes beyond the answers");
          return;
        }
        std::size_t used = 0;
        std::string why;
        const AnswerReader::Result result = c.reader.Feed(data, left, used, why);
        if (result == AnswerReader::Result::Wrong) {
          Fail(c, why);
          return;
        }
        data += used;
        left -= used;
        if (result == AnswerReader::Result::Done) {
          latencies.push_back(Millis(Clock::now() - c.sentAt.front()));
          c.sentAt.erase(c.sentAt.begin());
          ++c.answered;
          ++answered;
          if (c.answered < c.sent) {
            const Expected next = MixRequest(site_, c.index, c.answered);
            c.reader.Expect(next.status, next.body);
          }
        }
      }
    }
  }

  const Options& options_;
  const Site& site_;
  Totals& totals_;
  int epoll_ = -1;
  std::vector<std::unique_ptr<Connection>> connections_;
};

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) {
    return 0;
  }
  const std::size_t k = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

int RunConnections(const Options& options, const Site& site) {
  Totals totals;
  const int threads = std::max(1, std::min(options.threads, options.connections));
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) {
    const int first = options.connections * t / threads;
    const int last = options.connections * (t + 1) / threads;
    workers.push_back(std::make_unique<Worker>(options, site, first, last - first, totals));
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeout);
  Sampler sampler(options.pid);
  std::barrier ready(threads + 1);
  std::barrier done(threads + 1);
  std::barrier closed(threads + 1);
  Clock::time_point started;
  Clock::time_point ended;
  std::vector<std::thread> running;
  for (auto& worker : workers) {
    running.emplace_back([&, w = worker.get()] {
      w->ConnectAll(deadline);
      // Every connection stands before the first request goes out.
      ready.arrive_and_wait();
      w->Run(deadline);
      done.arrive_and_wait();
      closed.arrive_and_wait();  // all still open while the server's descriptors are read
      w->CloseAll();
    });
  }
  ready.arrive_and_wait();
  started = Clock::now();
  std::printf("running\n");  // every connection stands and the requests go out
  std::fflush(stdout);
  done.arrive_and_wait();
  ended = Clock::now();
  const int openFds = options.pid > 0 ? OpenDescriptors(options.pid) : -1;
  closed.arrive_and_wait();
  for (auto& t : running) {
    t.join();
  }
  sampler.Stop();
  std::vector<double> latencies;
  long answered = 0;
  for (auto& worker : workers) {
    latencies.insert(latencies.end(), worker->latencies.begin(), worker->latencies.end());
    answered += worker->answered;
  }
  const double seconds = Seconds(ended - started);
  std::printf("connections %d\nrequests_per_connection %d\ndepth %d\nanswered %ld\nseconds %.2f\n", options.connections,
              options.requests, options.depth, answered, seconds);
  std::printf("answers_per_second %.0f\n", seconds > 0 ? static_cast<double>(answered) / seconds : 0.0);
  std::printf("latency_ms_p50 %.2f\nlatency_ms_p99 %.2f\nlatency_ms_max %.2f\n", Percentile(latencies, 0.50),
              Percentile(latencies, 0.99), Percentile(latencies, 1.0));
  if (openFds >= 0) {
    std::printf("server_fds_with_all_open %d\n", openFds);
  }
  if (options.stopping) {
    std::printf("closed_between_answers %ld\n", totals.endedBetweenAnswers);
  }
  sampler.Print();
  for (const auto& [why, count] : totals.why) {
    std::printf("error %ld %s\n", count, why.c_str());
  }
  std::printf("errors %ld\n", totals.errors);
  return totals.errors == 0 ? 0 : 1;
}

// ---- slow readers ----------------------------------------------------------------------

struct Reader {
  int fd = -1;
  double rate = 0;
  bool below = false;
  long got = 0;
  double closedAt = -1;  // seconds after the start, when the server ended the answer
  std::string head;
};

// The normal client: one keep-alive connection asking for the page in a loop.
struct Probe {
  std::vector<double> latencies;
  long errors = 0;
};

void RunProbe(const Options& options, const Site& site, const std::atomic<bool>& stop, Probe& probe) {
  const sockaddr_in address = Loopback(options.port);
  int fd = -1;
  const std::string request = "GET /page.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<char> buffer(65536);
  while (!stop) {
    if (fd < 0) {
      fd = OpenSocket(0, true);
      if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ++probe.errors;
        if (fd >= 0) {
          ::close(fd);
        }
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
    }
    const Clock::time_point start = Clock::now();
    AnswerReader reader;
    reader.Expect(200, site.page);
    bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    AnswerReader::Result result = AnswerReader::Result::NeedMore;
    while (ok && result == AnswerReader::Result::NeedMore) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 5000) <= 0) {
        ok = false;
        break;
      }
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        ok = false;
        break;
      }
      std::size_t used = 0;
      std::string why;
      result = reader.Feed(buffer.data(), static_cast<std::size_t>(n), used, why);
      ok = result != AnswerReader::Result::Wrong && used == static_cast<std::size_t>(n);
    }
    if (!ok) {
      ++probe.errors;
      ::close(fd);
      fd = -1;
      continue;
    }
    probe.latencies.push_back(Millis(Clock::now() - start));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd >= 0) {
    ::close(fd);
  }
}

int RunSlow(const Options& options, const Site& site) {
  const sockaddr_in address = Loopback(options.port);
  const std::string request = "GET " + options.file + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<Reader> readers(static_cast<std::size_t>(options.readers));
  long connectFailures = 0;
  long wrongHeads = 0;
  Sampler sampler(options.pid);
  for (int i = 0; i < options.readers; ++i) {
    Reader& r = readers[static_cast<std::size_t>(i)];
    r.below = i < options.below;
    r.rate = r.below ? options.slowRate : options.fairRate;
    r.fd = OpenSocket(options.rcvbuf, true);
    if (r.fd < 0 || ::connect(r.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(r.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      ++connectFailures;
      if (r.fd >= 0) {
        ::close(r.fd);
      }
      r.fd = -1;
    }
  }
  std::atomic<bool> stop{false};
  Probe probe;
  std::thread probeThread([&] { RunProbe(options, site, stop, probe); });
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(options.seconds);
  std::vector<char> buffer(65536);
  while (Clock::now() < end) {
    const double elapsed = Seconds(Clock::now() - start);
    for (Reader& r : readers) {
      if (r.fd < 0 || r.closedAt >= 0) {
        continue;
      }
      // Each reader takes what its rate allows by now, and no more.
      const long allowed = static_cast<long>(r.rate * elapsed) - r.got;
      if (allowed <= 0) {
        continue;
      }
      const ssize_t n =
          ::recv(r.fd, buffer.data(), static_cast<std::size_t>(std::min<long>(allowed, 65536)), MSG_DONTWAIT);
      if (n > 0) {
        if (r.head.size() < 4096 && r.head.find("\r\n\r\n") == std::string::npos) {
          r.head.append(buffer.data(), static_cast<std::size_t>(n));
        }
        r.got += n;
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        r.closedAt = elapsed;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  probeThread.join();
  sampler.Stop();
  std::vector<double> belowClosed;
  long belowOpen = 0;
  long fairClosed = 0;
  long fairOpen = 0;
  double fairMinRate = 1e18;
  for (Reader& r : readers) {
    if (r.fd < 0) {
      continue;
    }
    if (r.head.rfind("HTTP/1.1 200 OK\r\n", 0) != 0) {
      ++wrongHeads;
    }
    if (r.below) {
      if (r.closedAt >= 0) {
        belowClosed.push_back(r.closedAt);
      } else {
        ++belowOpen;
      }
    } else {
      (r.closedAt >= 0 ? fairClosed : fairOpen) += 1;
      fairMinRate = std::min(fairMinRate, static_cast<double>(r.got) / options.seconds);
    }
    ::close(r.fd);
  }
  std::sort(belowClosed.begin(), belowClosed.end());
  std::printf("readers %d\nbelow_rate %d at %.0f B/s\nfair %d at %.0f B/s\nseconds %d\nreceive_buffer %d\n",
              options.readers, options.below, options.slowRate, options.readers - options.below, options.fairRate,
              options.seconds, options.rcvbuf);
  std::printf("below_closed %zu\nbelow_still_open %ld\n", belowClosed.size(), belowOpen);
  if (!belowClosed.empty()) {
    std::printf("below_closed_after_s_min %.1f\nbelow_closed_after_s_median %.1f\nbelow_closed_after_s_max %.1f\n",
                belowClosed.front(), belowClosed[belowClosed.size() / 2], belowClosed.back());
  }
  std::printf("fair_closed %ld\nfair_still_open %ld\n", fairClosed, fairOpen);
  if (fairOpen + fairClosed > 0) {
    std::printf("fair_min_bytes_per_second %.0f\n", fairMinRate);
  }
  std::printf("probe_answers %zu\nprobe_errors %ld\n", probe.latencies.size(), probe.errors);
  std::printf("probe_ms_p50 %.2f\nprobe_ms_p99 %.2f\nprobe_ms_max %.2f\n", Percentile(probe.latencies, 0.50),
              Percentile(probe.latencies, 0.99), Percentile(probe.latencies, 1.0));
  sampler.Print();
  // The run asks for: every reader answered, every one below the rate closed by the server,
  // no fair one closed, and the normal client answered throughout.
  const long errors =
      connectFailures + wrongHeads + belowOpen + fairClosed + probe.errors + (probe.latencies.empty() ? 1 : 0);
  std::printf("connect_failures %ld\nwrong_heads %ld\nerrors %ld\n", connectFailures, wrongHeads, errors);
  return errors == 0 ? 0 : 1;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) {
    return false;
  }
  options.mode = argv[1];
  const std::map<std::string_view, int*> whole = {
      {"--port", &options.port},         {"--pid", &options.pid},         {"--connections", &options.connections},
      {"--requests", &options.requests}, {"--depth", &options.depth},     {"--threads", &options.threads},
      {"--timeout", &options.timeout},   {"--readers", &options.readers}, {"--below", &options.below},
      {"--seconds", &options.seconds},   {"--rcvbuf", &options.rcvbuf}};
  const std::map<std::string_view, double*> rates = {{"--slow-rate", &options.slowRate},
                                                     {"--fair-rate", &options.fairRate}};
  const std::map<std::string_view, std::string*> texts = {{"--site", &options.site}, {"--file", &options.file}};
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (const auto it = whole.find(name); it != whole.end()) {
      *it->second = std::atoi(value);
    } else if (const auto rate = rates.find(name); rate != rates.end()) {
      *rate->second = std::atof(value);
    } else if (const auto text = texts.find(name); text != texts.end()) {
      *text->second = value;
    } else if (name == "--stopping") {
      options.stopping = std::atoi(value) != 0;
    } else {
      return false;
    }
  }
  const bool known = options.mode == "mix" || options.mode == "pipeline" || options.mode == "slow";
  return known && options.port > 0 && options.port < 65536 && !options.site.empty() && options.connections > 0 &&
         options.requests > 0 && options.depth > 0 && options.readers >= options.below && options.seconds > 0 &&
         options.timeout > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: load_clients mix|pipeline|slow --port P --site DIR [--pid PID] [--connections N]\n"
                 "       [--requests N] [--depth N] [--threads N] [--timeout S] [--readers N] [--below N]\n"
                 "       [--slow-rate B] [--fair-rate B] [--seconds S] [--file /path] [--rcvbuf B]\n"
                 "       [--stopping 1]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  Site site{ReadWhole(options.site + "/page.html"), ReadWhole(options.site + "/image.png"),
            ReadWhole(options.site + "/index.html")};
  if (site.image.size() < 10000 || site.page.size() < 200) {
    std::fprintf(stderr, "load_clients: page.html and image.png are too small\n");
    return 2;
  }
  if (options.mode == "slow") {
    return RunSlow(options, site);
  }
  if (options.mode == "mix") {
    options.depth = 1;
  }
  return RunConnections(options, site);
}
