/*
 * Checks what a status query reports for different kinds of file system entries, and how Unix
 * times become 100-nanosecond ticks. Failed lookups are expected to come back as a status that
 * says nothing exists, not as an exception.
 */
#include "platform/file_status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

TEST(FileStatusTest, ReportsWhatIsThere) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("a.txt", "12345");
  const std::string folder = temp.MakeFolder("docs");
  ASSERT_EQ(::symlink(file.c_str(), temp.Path("link.txt").c_str()), 0);
  // A named pipe exists but is neither a directory nor a regular file, so both flags must be
  // false.
  ASSERT_EQ(::mkfifo(temp.Path("pipe").c_str(), 0600), 0);

  struct Row {
    std::string Path;
    bool Exists, IsDirectory, IsRegularFile;
    std::int64_t Length;
  };
  // A length of -1 means the length is not checked. In the path with a zero byte, the count of 7
  // keeps the text after it; cut at the zero, it would name the existing "/tmp".
  const Row rows[] = {
      {file, true, false, true, 5},
      {temp.Path("link.txt"), true, false, true, 5},  // the link is followed
      {folder, true, true, false, -1},
      {temp.Path("pipe"), true, false, false, -1},
      {temp.Path("missing"), false, false, false, 0},
      {temp.Path("a.txt/below"), false, false, false, 0},
      {temp.Path(std::string(300, 'n')), false, false, false, 0},
      {std::string("/tmp\0/x", 7), false, false, false, 0},
      {"", false, false, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    const FileStatus status = QueryFileStatus(row.Path);
    EXPECT_EQ(status.Exists, row.Exists);
    EXPECT_EQ(status.IsDirectory, row.IsDirectory);
    EXPECT_EQ(status.IsRegularFile, row.IsRegularFile);
    if (row.Length >= 0) {
      EXPECT_EQ(status.Length, row.Length);
    }
    EXPECT_FALSE(status.Hidden);  // no such marks on this system
    EXPECT_FALSE(status.System);
  }
}

TEST(FileStatusTest, LastWriteTimeKeepsHundredNanoseconds) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("a.txt", "x");
  // 2020-01-02 03:04:05.1234567 UTC
  const timespec times[2] = {{1577934245, 123456789}, {1577934245, 123456789}};
  // The second element sets the modification time. Ticks count from 1601, so the result is
  // 116444736000000000 for 1970, plus 1577934245 seconds times 10000000, plus 1234567; the last 89
  // nanoseconds are dropped.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(QueryFileStatus(file).LastWriteTime.Ticks, 132224078451234567);
}

TEST(FileStatusTest, UnixTimesBecomeTicksWithoutOverflow) {
  struct Row {
    std::int64_t Seconds, Nanoseconds, Ticks;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The second row is the tick origin itself, 11644473600 seconds before 1970. Seconds too large
  // for the tick range are clamped, and the lower bound is the negated maximum, not the smallest
  // 64-bit value.
  const Row rows[] = {
      {0, 0, 116444736000000000},
      {-11644473600, 0, 0},
      {0, 999999999, 116444736009999999},
      {std::numeric_limits<std::int64_t>::max(), 0, kMax},
      {std::numeric_limits<std::int64_t>::min(), 0, -kMax},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Seconds);
    EXPECT_EQ(FileTimeFromUnix(row.Seconds, row.Nanoseconds).Ticks, row.Ticks);
  }
}

}  // namespace
}  // namespace Orvane::Platform
