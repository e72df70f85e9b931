/*
 * Checks ReadStream on real files: reading, seeking, moving, the errors of Open, and a read that
 * completes on another thread. What the stream itself does not tell is taken from the system,
 * through /proc for open descriptors and blocked signals and through fcntl for descriptor flags.
 * For the asynchronous read, ReadAt gets a completion object that records the thread it is called
 * on and then sets an event the test waits for.
 */
#include "platform/read_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "platform/read_at.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

// Reads until a call returns 0, which marks the end. The chunk may be at most 64, the size of the
// buffer; a small one such as 7 makes 20 bytes arrive over several calls.
std::string ReadAll(ReadStream& stream, std::size_t chunk) {
  std::string text;
  std::array<std::byte, 64> buffer{};
  for (;;) {
    const std::size_t count = stream.Read(std::span(buffer).first(chunk));
    if (count == 0) {
      return text;
    }
    text.append(reinterpret_cast<const char*>(buffer.data()), count);
  }
}

// The descriptors of this process that are open on `path`.
std::vector<int> DescriptorsOn(const std::string& path) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A link that cannot be read gives an empty path, which matches nothing, instead of an
    // exception.
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      found.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return found;
}

TEST(ReadStreamTest, ReadsSeeksAndClosesAtTheEnd) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("a.txt", "0123456789abcdefghij");
  {
    ReadStream stream = ReadStream::Open(file);
    EXPECT_EQ(ReadAll(stream, 7), "0123456789abcdefghij");
    stream.Seek(15);
    EXPECT_EQ(ReadAll(stream, 64), "fghij");
    // Position 40 lies past the 20 bytes of the file; seeking there is allowed and the next read
    // reports the end.
    stream.Seek(40);
    EXPECT_EQ(ReadAll(stream, 64), "");

    const std::vector<int> open = DescriptorsOn(file);
    ASSERT_EQ(open.size(), 1U);
    EXPECT_NE(::fcntl(open[0], F_GETFD) & FD_CLOEXEC, 0) << "a child process would inherit the file";
    // O_RDONLY is 0 on Linux, so the access mode has to be masked out and compared; testing for a
    // bit would not work.
    EXPECT_EQ(::fcntl(open[0], F_GETFL) & O_ACCMODE, O_RDONLY);

    ReadStream moved = std::move(stream);
    // The move hands the descriptor over: still one, neither duplicated nor closed.
    EXPECT_EQ(DescriptorsOn(file).size(), 1U);
  }
  EXPECT_TRUE(DescriptorsOn(file).empty());
}

TEST(ReadStreamTest, OpenFailsByTheErrorTable) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("a.txt", "x");
  struct Row {
    std::string Path;
    std::string Message;
  };
  // The last row uses a file as if it were a folder, which reads as a missing part of the path,
  // not as a missing file.
  const Row rows[] = {
      {temp.Path("gone.txt"), "Could not find file '" + temp.Path("gone.txt") + "'."},
      {temp.Path("gone/x.txt"), "Could not find a part of the path '" + temp.Path("gone/x.txt") + "'."},
      {file + "/x", "Could not find a part of the path '" + file + "/x'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    try {
      ReadStream::Open(row.Path);
      ADD_FAILURE() << "no error";
    } catch (const Core::IOException& error) {
      EXPECT_EQ(error.Message(), row.Message);
    }
  }
}

TEST(ReadStreamTest, OpenRefusesWhatIsNoRegularFile) {
  Testing::TempFolder temp;
  const std::string pipe = temp.Path("pipe.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = temp.MakeFolder("folder.txt");
  // A pipe without a writer would hold an ordinary open for good.
  for (const std::string& path : {pipe, folder, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    try {
      ReadStream::Open(path);
      ADD_FAILURE() << "no error";
    } catch (const Core::UnauthorizedAccessException& error) {
      EXPECT_EQ(error.Message(), "Access to the path '" + path + "' is denied.");
    }
  }
}

// The signals that a thread blocks, as the system reports them.
std::uint64_t BlockedSignals(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("SigBlk:")) {
      // Skips the 7 characters of the label; stoull passes over the blanks before the number. The
      // mask is hexadecimal, with signal n at bit n - 1, so SIGINT, number 2, is 0x2.
      return std::stoull(line.substr(7), nullptr, 16);
    }
  }
  // Without the line the mask counts as empty, which makes the test below fail rather than pass
  // unnoticed.
  return 0;
}

class ThreadOfCompletion final : public IReadCompletion {
 public:
  void OnReadCompleted(std::size_t count, std::exception_ptr) noexcept override {
    count_ = count;
    thread_ = static_cast<pid_t>(::syscall(SYS_gettid));
    blocked_ = BlockedSignals(thread_);
    // Must come last: the test reads the fields as soon as Wait returns, so they have to be
    // written before the event is set.
    done_.Set();
  }
  Core::ManualResetEvent done_;
  std::size_t count_ = 0;
  pid_t thread_ = 0;
  std::uint64_t blocked_ = 0;
};

TEST(ReadStreamTest, ReadAtLeavesADiskReadToAReadThreadThatTakesNoSignal) {
  Testing::TempFolder temp;
  // The tail starts exactly at 1 MiB, so a read there yields the last 4 bytes and shows that the
  // offset was used.
  const std::string file = temp.WriteFile("big.bin", std::string(1 << 20, 'x') + "tail");
  ReadStream stream = ReadStream::Open(file);
  // Written out and dropped from memory, the file's next read needs the disk.
  const int descriptor = ::open(file.c_str(), O_RDONLY);
  // A separate descriptor for the two calls below. The write-out has to come first, because
  // POSIX_FADV_DONTNEED does not drop pages that are still unwritten.
  ASSERT_GE(descriptor, 0);
  ::fdatasync(descriptor);
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  ::close(descriptor);

  // The buffer and the completion are used by the other thread while the read is pending, so both
  // must live until Wait has returned.
  std::array<std::byte, 4> buffer{};
  ThreadOfCompletion completion;
  const std::size_t count = stream.ReadAt(1 << 20, buffer, completion);
  // A count instead of kPending means that the read was finished at once from memory, so there is
  // no read thread to examine.
  if (count != ReadStream::kPending) {
    GTEST_SKIP() << "this file system keeps the file in memory";
  }
  completion.done_.Wait();
  EXPECT_EQ(completion.count_, 4U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "tail");
  // The completion ran on another thread, so the caller was not held up by the disk.
  EXPECT_NE(completion.thread_, static_cast<pid_t>(::syscall(SYS_gettid)));
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM}) {
    // With these signals blocked in the read thread, the system delivers them to some other thread
    // of the process.
    EXPECT_NE(completion.blocked_ & (std::uint64_t{1} << (signal - 1)), 0U) << "signal " << signal;
  }
}

}  // namespace
}  // namespace Orvane::Platform
