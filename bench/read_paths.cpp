// The cost of each way a file answer's bytes are read, and of the static-file stage's work per
// request:
//   - a read at an offset that the system answers from memory at once (Linux: the page cache
//     through RWF_NOWAIT; Windows: an overlapped read that completes at once), against a plain
//     positional read;
//   - a read left to a read thread (the hand-over alone, over data in memory, and reads that
//     need the disk);
//   - the stage's handling of a GET (lookup, validators, headers, opening) and the whole
//     answer's body pulled, with the allocations each makes.
//
//   read_paths [--seconds S]
//
// Prints one line per figure. Run it on an idle machine; compare figures of one run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/read_threads.h"
#endif

#include "fileproviders/physical_file_provider.h"
#include "http/http_context.h"
#include "platform/read_stream.h"
#include "staticfiles/static_files.h"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// Every allocation of the process is counted; the replacements pair malloc with free, which
// the compiler cannot see through the replaceable operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size != 0 ? size : 1)) {
    return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace Orvane;
using Clock = std::chrono::steady_clock;

double secondsPerFigure = 1.0;

// Waits for one read's end on another thread; the waiter may go as soon as Wait returns.
class Landing final : public Platform::IReadCompletion, public Http::IBodyReadCompletion {
 public:
  void OnReadCompleted(std::size_t count, std::exception_ptr error) noexcept override { End(count, error); }
  void OnBodyRead(std::size_t count, std::exception_ptr error) noexcept override { End(count, error); }
  std::size_t Wait() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
    done_ = false;
    if (error_) {
      std::rethrow_exception(error_);
    }
    return count_;
  }

 private:
  void End(std::size_t count, std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    count_ = count;
    error_ = error;
    done_ = true;
    ended_.notify_one();
  }
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::size_t count_ = 0;
  std::exception_ptr error_;
};

struct Figure {
  double NanosecondsPerOp = 0;
  double AllocationsPerOp = 0;
  double BytesPerOp = 0;
  std::size_t Deferred = 0;
  std::size_t Ops = 0;
};

void Print(const char* name, const Figure& figure) {
  std::printf("%-52s %10.0f ns/op", name, figure.NanosecondsPerOp);
  if (figure.BytesPerOp > 0) {
    std::printf(" %8.2f GB/s", figure.BytesPerOp / figure.NanosecondsPerOp);
  }
  std::printf(" %6.2f allocations/op", figure.AllocationsPerOp);
  if (figure.Ops > 0) {
    std::printf(" %5.1f%% deferred", 100.0 * static_cast<double>(figure.Deferred) / static_cast<double>(figure.Ops));
  }
  std::printf("\n");
}

// Runs `op` (which returns the bytes it moved and counts what it deferred) for the figure's time.
template <class Op>
Figure Measure(Op op) {
  Figure figure;
  double bytes = 0;
  for (int warm = 0; warm < 100; ++warm) {
    op(figure.Deferred);
  }
  figure.Deferred = 0;
  const std::size_t before = allocations.load();
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secondsPerFigure));
  Clock::time_point now = start;
  while (now < end) {
    for (int i = 0; i < 64; ++i) {
      bytes += static_cast<double>(op(figure.Deferred));
      ++figure.Ops;
    }
    now = Clock::now();
  }
  const double ops = static_cast<double>(figure.Ops);
  figure.NanosecondsPerOp =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count()) / ops;
  figure.AllocationsPerOp = static_cast<double>(allocations.load() - before) / ops;
  figure.BytesPerOp = bytes / ops;
  return figure;
}

#if !defined(_WIN32)
void Evict(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  ::fdatasync(descriptor);
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  ::close(descriptor);
}
#endif

void ReadFigures(const std::string& file, std::uint64_t length) {
  Platform::ReadStream stream = Platform::ReadStream::Open(file);
  Landing landing;
  for (const std::size_t size : {std::size_t{65'536}, std::size_t{4'096}}) {
    std::vector<std::byte> buffer(size);
    std::uint64_t offset = 0;
    char name[3][96];
    for (int i = 0; i < 3; ++i) {
      static const char* const kinds[] = {"plain positional read", "ReadAt", "read thread hand-over"};
      std::snprintf(name[i], sizeof name[i], "%s, %zu KiB, file in memory", kinds[i], size / 1024);
    }
    Print(name[0], Measure([&](std::size_t&) {
            stream.Seek(offset);
            const std::size_t count = stream.Read(buffer);
            offset = (offset + size) % length;
            return count;
          }));
    Print(name[1], Measure([&](std::size_t& deferred) {
            std::size_t count = stream.ReadAt(offset, buffer, landing);
            if (count == Platform::ReadStream::kPending) {
              ++deferred;
              count = landing.Wait();
            }
            offset = (offset + size) % length;
            return count;
          }));
#if !defined(_WIN32)
    // The hand-over to a read thread and back, over data in memory: what a miss adds to the
    // read itself.
    Platform::ReadStream::PendingRead read;
    std::string path = file;
    read.Path = &path;
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    read.Handle = descriptor;
    read.Buffer = buffer;
    read.Completion = &landing;
    Print(name[2], Measure([&](std::size_t& deferred) {
            read.Offset = offset;
            Platform::QueueRead(read);
            ++deferred;
            offset = (offset + size) % length;
            return landing.Wait();
          }));
    ::close(descriptor);
#endif
  }
#if !defined(_WIN32)
  // Reads that need the disk: the file dropped from memory before each pass over it.
  std::vector<std::byte> buffer(65'536);
  std::uint64_t offset = 0;
  Evict(file);
  Print("ReadAt, 64 KiB, file dropped from memory first", Measure([&](std::size_t& deferred) {
          if (offset == 0) {
            Evict(file);
          }
          std::size_t count = stream.ReadAt(offset, buffer, landing);
          if (count == Platform::ReadStream::kPending) {
            ++deferred;
            count = landing.Wait();
          }
          offset = (offset + 65'536) % length;
          return count;
        }));
#endif
}

void StageFigures(const std::filesystem::path& root) {
  const auto view = std::make_shared<FileProviders::PhysicalFileProvider>(root.string());
  const StaticFiles::StaticFilesStage stage([](Http::HttpContext&) {}, view);
  Http::HttpContext context;
  Landing landing;
  std::vector<std::byte> block(65'536);
  const auto request = [&](const char* path, const char* method) {
    context.Reset();
    context.Request.Method = method;
    context.Request.Path = path;
    stage.Invoke(context);
  };
  Print("file view lookup (GetFileInfo) of a 1 KiB file",
        Measure([&](std::size_t&) { return view->GetFileInfo("/small.txt")->Exists() ? 0 : 1; }));
  Print("stage, HEAD of a 1 KiB file", Measure([&](std::size_t&) {
          request("/small.txt", "HEAD");
          return std::size_t{0};
        }));
  Print("stage, GET of a 1 KiB file (to the body source)", Measure([&](std::size_t&) {
          request("/small.txt", "GET");
          return std::size_t{0};
        }));
  Print("stage, GET of a 1 KiB file, body pulled", Measure([&](std::size_t& deferred) {
          request("/small.txt", "GET");
          Http::IBodySource& body = *context.Response.Body();
          std::size_t total = 0;
          for (;;) {
            std::size_t count = body.Read(std::span(block).first(body.ReadSize()), landing);
            if (count == Http::IBodySource::kPending) {
              ++deferred;
              count = landing.Wait();
            }
            if (count == 0) {
              return total;
            }
            total += count;
          }
        }));
  Print("stage, 304 of a 1 KiB file", Measure([&](std::size_t&) {
          context.Reset();
          context.Request.Method = "GET";
          context.Request.Path = "/small.txt";
          context.Request.Headers.Add("If-None-Match", "*");
          stage.Invoke(context);
          return std::size_t{0};
        }));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) {
      secondsPerFigure = std::atof(argv[i + 1]);
    }
  }
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("orvane-read-paths-" + std::to_string(Clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(root);
  constexpr std::uint64_t kLength = 64ull << 20;
  {
    std::ofstream out(root / "big.txt", std::ios::binary);
    const std::string chunk(1 << 20, 'x');
    for (std::uint64_t written = 0; written < kLength; written += chunk.size()) {
      out << chunk;
    }
    std::ofstream(root / "small.txt", std::ios::binary) << std::string(1024, 's');
  }
  try {
    ReadFigures((root / "big.txt").string(), kLength);
    StageFigures(root);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "read_paths: %s\n", error.what());
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
