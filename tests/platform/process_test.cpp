#include "platform/process.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "platform/process_start_error.h"
#include "testing/scoped_environment.h"

namespace Orvane::Platform {
namespace {

namespace fs = std::filesystem;

// A program that writes down how it was started: its arguments, its process, its signal
// state, its descriptors and where its standard streams lead. The record appears at once
// (renamed into place), so its presence means the program has finished writing.
std::string RecorderScript(const fs::path& record) {
  return "#!/bin/sh\n"
         "out='" +
         record.string() +
         ".part'\n"
         "in0=$(readlink /proc/$$/fd/0)\n"
         "out1=$(readlink /proc/$$/fd/1)\n"
         "err2=$(readlink /proc/$$/fd/2)\n"
         "fds=$(ls -l /proc/$$/fd | grep -- '->' | sed 's/.* \\([0-9]*\\) -> /\\1 /')\n"
         "{\n"
         "  echo \"pid $$\"\n"
         "  echo \"pgrp $(cut -d' ' -f5 /proc/$$/stat)\"\n"
         "  echo \"argc $#\"\n"
         "  for a in \"$@\"; do echo \"arg $a\"; done\n"
         "  grep -E '^(SigBlk|SigIgn):' /proc/$$/status | tr -d '\\t'\n"
         "  echo \"stdin $in0\"\n"
         "  echo \"stdout $out1\"\n"
         "  echo \"stderr $err2\"\n"
         "  echo \"cwd $(pwd)\"\n"
         "  echo \"$fds\" | sed 's/^/fd /'\n"
         "} > \"$out\"\n"
         "mv \"$out\" '" +
         record.string() +
         "'\n"
         "echo 'printed to standard output'\n"
         "echo 'printed to standard error' >&2\n";
}

struct Record {
  std::multimap<std::string, std::string> fields;
  std::vector<std::string> Values(const std::string& key) const {
    std::vector<std::string> values;
    for (auto [it, end] = fields.equal_range(key); it != end; ++it) {
      values.push_back(it->second);
    }
    return values;
  }
  std::string Value(const std::string& key) const {
    const auto values = Values(key);
    return values.size() == 1 ? values.front() : "<" + std::to_string(values.size()) + " values>";
  }
};

Record ReadRecord(const fs::path& path) {
  Record record;
  std::istringstream lines(Testing::ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    const auto split = line.find_first_of(" :");
    record.fields.emplace(line.substr(0, split), split == std::string::npos ? "" : line.substr(split + 1));
  }
  return record;
}

// The signals of a /proc SigIgn mask apart from those the C library reserves for itself
// (32 up to SIGRTMIN on glibc): a spawned child always starts with those ignored, and any
// program that uses them sets them up again.
unsigned long long IgnoredOrdinarySignals(const std::string& hexMask) {
  unsigned long long mask = std::stoull(hexMask, nullptr, 16);
  for (int signal = 32; signal < SIGRTMIN; ++signal) {
    mask &= ~(1ull << (signal - 1));
  }
  return mask;
}

// Whether a process of this id exists, zombie or not.
bool ProcessExists(int pid) { return fs::exists("/proc/" + std::to_string(pid)); }

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    Testing::WriteFile(Program(), RecorderScript(RecordPath()), 0755);
  }

  fs::path Program() const { return std::filesystem::path(folder_.Path()) / "orvane-recorder"; }
  fs::path RecordPath() const { return std::filesystem::path(folder_.Path()) / "record"; }

  // Waits for the started program's record and for the program to be gone entirely, which
  // it only is once its exit status has been collected.
  Record AwaitRecordAndEnd(int pid) {
    EXPECT_TRUE(Testing::WaitForFile(RecordPath())) << "the started program left no record";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProcessExists(pid) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(ProcessExists(pid)) << "the ended child was not reaped";
    return ReadRecord(RecordPath());
  }

  Testing::TempFolder folder_;
  Testing::ScopedEnvironmentVariable path_{"PATH", folder_.Path() + ":/usr/bin:/bin"};
};

TEST_F(ProcessStartTest, StartsTheProgramFromThePathCleanAndReapsIt) {
  // What the server has set up by the time the browser is started: SIGINT and SIGQUIT
  // blocked, SIGPIPE ignored, and a listening socket (created close-on-exec).
  sigset_t blocked;
  sigset_t previousMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGQUIT);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
  struct sigaction ignore {};
  struct sigaction previousPipe {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);

  std::unique_ptr<Process> process;
  EXPECT_NO_THROW(process = Process::Start(ProcessStartInfo("orvane-recorder", "http://localhost:5000/?t=1")));

  ::close(listener);
  ::sigaction(SIGPIPE, &previousPipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ASSERT_NE(process, nullptr);
  const int pid = process->Id();
  process.reset();  // dropping the process object neither waits for nor ends it

  const Record record = AwaitRecordAndEnd(pid);
  EXPECT_EQ(record.Value("pid"), std::to_string(pid));
  EXPECT_EQ(record.Value("argc"), "1");
  EXPECT_EQ(record.Value("arg"), "http://localhost:5000/?t=1");
  EXPECT_EQ(record.Value("pgrp"), std::to_string(pid)) << "not in a process group of its own";
  EXPECT_EQ(record.Value("SigBlk"), "0000000000000000");
  EXPECT_EQ(IgnoredOrdinarySignals(record.Value("SigIgn")), 0u) << record.Value("SigIgn");
  EXPECT_EQ(record.Value("stdin"), "/dev/null");
  EXPECT_EQ(record.Value("stdout"), "/dev/null");
  EXPECT_EQ(record.Value("stderr"), "/dev/null");
  EXPECT_EQ(fs::path(record.Value("cwd")), fs::current_path());
  for (const std::string& fd : record.Values("fd")) {
    EXPECT_EQ(fd.find("socket:"), std::string::npos) << "inherited " << fd;
  }
}

TEST_F(ProcessStartTest, PassesTheArgumentTextAsOneArgument) {
  const struct Row {
    const char* name;
    std::string fileName;
    const char* arguments;
    std::vector<std::string> received;
  } rows[] = {
      {"no argument text", "orvane-recorder", "", {}},
      {"URL with ampersand", "orvane-recorder", "http://x/?a=1&b=2", {"http://x/?a=1&b=2"}},
      {"blanks and quotes stay in the one argument", "orvane-recorder", "a \"b c\" $HOME", {"a \"b c\" $HOME"}},
      {"a path is started without the search", Program().string(), "x", {"x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(RecordPath());
    std::unique_ptr<Process> process = Process::Start(row.fileName, row.arguments);
    ASSERT_NE(process, nullptr);
    const Record record = AwaitRecordAndEnd(process->Id());
    EXPECT_EQ(record.Value("argc"), std::to_string(row.received.size()));
    EXPECT_EQ(record.Values("arg"), row.received);
  }
}

TEST_F(ProcessStartTest, AProgramThatCannotBeFoundOrRunFailsTheStart) {
  Testing::WriteFile(std::filesystem::path(folder_.Path()) / "not-executable", "#!/bin/sh\n", 0644);
  const struct Row {
    const char* fileName;
    int code;
  } rows[] = {
      {"orvane-no-such-program", ENOENT},
      {"not-executable", EACCES},
      {"http://localhost:5000/?t=638713296000000000", ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fileName);
    try {
      Process::Start(ProcessStartInfo(row.fileName));
      ADD_FAILURE() << "the start did not fail";
    } catch (const Core::Win32Exception& error) {
      EXPECT_EQ(error.NativeErrorCode(), row.code);
      EXPECT_FALSE(error.Message().empty());
    }
  }
}

TEST_F(ProcessStartTest, AnEmptyFileNameFailsBeforeAnythingIsStarted) {
  try {
    Process::Start(ProcessStartInfo(""));
    ADD_FAILURE() << "the start did not fail";
  } catch (const Core::InvalidOperationException& error) {
    EXPECT_EQ(error.Message(), kNoFileNameMessage);
  }
}

}  // namespace
}  // namespace Orvane::Platform
#endif
