// Reads at an offset on both systems: at once from what the system holds in memory, or later
// on another thread.

#include "platform/read_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "platform/read_at.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

TEST(ReadStreamAtTest, ReadsAtItsOffset) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("a.txt", "0123456789abcdefghij");
  ReadStream stream = ReadStream::Open(file);
  std::array<std::byte, 64> warm{};
  ASSERT_EQ(stream.Read(warm), 20U);
  struct Row {
    std::uint64_t Offset;
    std::size_t Size;
    std::string Text;
  };
  const Row rows[] = {{0, 7, "0123456"}, {15, 64, "fghij"}, {19, 1, "j"}, {20, 64, ""}, {40, 64, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Offset);
    const Testing::ReadAtOutcome outcome = Testing::ReadAtWaiter().Read(stream, row.Offset, row.Size);
    EXPECT_FALSE(outcome.Error);
    EXPECT_EQ(outcome.Text, row.Text);
    EXPECT_EQ(outcome.Deferred, outcome.Thread != std::this_thread::get_id());
    if (!Testing::kWindows) {
      // Wine leaves every overlapped read to its server, so only here is "at once" certain.
      EXPECT_FALSE(outcome.Deferred) << "the file was in memory";
    }
  }
  // The plain read goes on where it was, beside the reads at an offset.
  std::array<std::byte, 4> buffer{};
  stream.Seek(2);
  ASSERT_EQ(stream.Read(buffer), 4U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "2345");
}

}  // namespace
}  // namespace Orvane::Platform
