#include "staticfiles/file_body_source.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <memory>
#include <string>

#include "core/errors.h"
#include "staticfiles/body_pull.h"
#include "testing/temp_folder.h"
#include "testing/pattern_text.h"

namespace Orvane::StaticFiles {
namespace {

namespace fs = std::filesystem;

// Drops the file from the system's memory, so that reading it needs the disk again. Windows
// has no such call; under Wine every overlapped read goes on later anyway.
void Evict(const std::string& path) {
#if !defined(_WIN32)
  const int descriptor = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  ::fdatasync(descriptor);
  ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  ::close(descriptor);
#else
  (void)path;
#endif
}

std::unique_ptr<FileBodySource> SourceOver(const std::string& path, std::int64_t offset, std::int64_t count,
                                           const Http::HttpContext& context) {
  return std::make_unique<FileBodySource>(Platform::ReadStream::Open(path), offset, count, kWholeFileReadSize, context);
}

TEST(FileBodySourceTest, AReadThatNeedsTheDiskEndsOnAReadThread) {
  Testing::TempFolder temp;
  const std::string content = Testing::PatternText(300'000);
  const std::string file = temp.WriteFile("big.txt", content);
  Evict(file);
  const Http::HttpContext context;
  const auto source = SourceOver(file, 0, 300'000, context);
  const Testing::PulledBody body = Testing::Pull(*source);
  if (body.Deferred == 0) {
    GTEST_SKIP() << "the system held the file in memory";
  }
  EXPECT_FALSE(body.Error);
  EXPECT_TRUE(body.EndedOnOtherThread);
  EXPECT_EQ(body.Bytes, content);
}

// The headers describe the file as it was at the lookup: a file that shrank ends early, one
// that grew sends only what was announced.
TEST(FileBodySourceTest, SendsAtMostWhatWasAnnouncedOfAFileThatChanged) {
  const std::string content = Testing::PatternText(1000);
  const std::string longer = Testing::PatternText(3000);
  struct Row {
    const char* Name;
    std::int64_t Offset;
    std::int64_t Count;
    std::size_t LengthNow;
    std::string Bytes;
  };
  const Row rows[] = {
      {"whole, shrunk", 0, 1000, 500, content.substr(0, 500)},
      {"range, shrunk into it", 100, 800, 500, content.substr(100, 400)},
      {"range, shrunk before it", 600, 100, 500, ""},
      {"whole, grown", 0, 1000, 3000, longer.substr(0, 1000)},
      {"range, grown", 900, 100, 3000, longer.substr(900, 100)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Testing::TempFolder temp;
    const std::string file = temp.WriteFile("t.txt", content);
    const Http::HttpContext context;
    const auto source = SourceOver(file, row.Offset, row.Count, context);
    // Others may write the file while it is open (Windows lets them by the sharing mode).
    temp.WriteFile("t.txt", longer.substr(0, row.LengthNow));
    const Testing::PulledBody body = Testing::Pull(*source);
    EXPECT_FALSE(body.Error);
    EXPECT_EQ(body.Bytes, row.Bytes);
    EXPECT_EQ(source->Length(), row.Count) << "the length announced stays";
  }
}

TEST(FileBodySourceTest, AnAbortedRequestStopsTheCopy) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("t.txt", Testing::PatternText(100'000));
  Http::HttpContext context;
  const auto source = SourceOver(file, 0, 100'000, context);
  const Testing::PulledBody before = Testing::Pull(*source, 0, 1);
  EXPECT_EQ(before.Reads, std::vector<std::size_t>{65'536});
  context.RaiseAborted();
  const Testing::PulledBody after = Testing::Pull(*source);
  ASSERT_TRUE(after.Error);
  EXPECT_THROW(std::rethrow_exception(after.Error), Core::OperationCanceledException);
  EXPECT_TRUE(after.Reads.empty());
}

// An answer's body costs no allocation on a warm thread: the memory of the last one is reused.
TEST(FileBodySourceTest, ASourcesMemoryIsReusedByTheNext) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("t.txt", "x");
  const Http::HttpContext context;
  auto first = SourceOver(file, 0, 1, context);
  const void* memory = first.get();
  first.reset();
  const auto second = SourceOver(file, 0, 1, context);
  EXPECT_EQ(second.get(), memory);
}

}  // namespace
}  // namespace Orvane::StaticFiles
