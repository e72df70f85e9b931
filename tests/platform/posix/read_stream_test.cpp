/*
 * Runs a read stream against real files in a temporary folder. The first test reads a file to its
 * end, seeks back and then past the end, and looks through /proc/self/fd to see how many
 * descriptors the stream holds and with which flags. The second opens paths that cannot be opened
 * and compares the exception texts.
 */
#include "platform/read_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "core/errors.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

// A count of 0 is the only way out of the loop, so the stream has to report the end of the file
// that way. `chunk` must not exceed 64, the size of the buffer.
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
    // With the error argument an unreadable link gives an empty path instead of an exception, so
    // that entry just does not match.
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
    // Twenty bytes do not divide by 7, so at least one read must return fewer bytes than asked for
    // without ending the loop.
    EXPECT_EQ(ReadAll(stream, 7), "0123456789abcdefghij");
    stream.Seek(15);
    EXPECT_EQ(ReadAll(stream, 64), "fghij");
    stream.Seek(40);
    EXPECT_EQ(ReadAll(stream, 64), "");

    const std::vector<int> open = DescriptorsOn(file);
    ASSERT_EQ(open.size(), 1U);
    EXPECT_NE(::fcntl(open[0], F_GETFD) & FD_CLOEXEC, 0) << "a child process would inherit the file";
    EXPECT_EQ(::fcntl(open[0], F_GETFL) & O_ACCMODE, O_RDONLY);

    // Moving must hand the descriptor over, neither duplicating nor closing it, so the count stays
    // at 1 until both objects are destroyed at the end of the block.
    ReadStream moved = std::move(stream);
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
  // A file used as a folder gives the same text as a missing folder; only a missing last component
  // is reported as a missing file.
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

}  // namespace
}  // namespace Orvane::Platform
