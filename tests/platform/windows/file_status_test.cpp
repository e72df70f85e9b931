// The file system's marks and long and non-ASCII paths through the wide-character calls.

#include "platform/file_status.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/wide_text.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

TEST(WindowsFileStatusTest, HiddenAndSystemMarksAreRead) {
  Testing::TempFolder temp;
  struct Row {
    const char* Name;
    DWORD Attributes;
    bool Hidden, System;
  };
  const Row rows[] = {
      {"plain.txt", FILE_ATTRIBUTE_NORMAL, false, false},
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, true, false},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM, false, true},
      {"both.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string file = temp.WriteFile(row.Name, "x");
    // This call replaces the attribute set rather than adding to it, so the file carries the row's
    // marks and not those it was created with.
    ASSERT_TRUE(::SetFileAttributesW(Widen(file).c_str(), row.Attributes));
    const FileStatus status = QueryFileStatus(file);
    EXPECT_TRUE(status.Exists);
    EXPECT_TRUE(status.IsRegularFile);
    EXPECT_EQ(status.Hidden, row.Hidden);
    EXPECT_EQ(status.System, row.System);
  }
}

TEST(WindowsFileStatusTest, LongAndNonAsciiPathsAreFound) {
  Testing::TempFolder temp;
  std::string deep;
  // Eight names of 40 letters, each with a slash, make 328 characters, which alone is beyond the
  // classic MAX_PATH limit of 260.
  for (int i = 0; i < 8; ++i) {
    deep += std::string(40, static_cast<char>('a' + i)) + "/";
  }
  const std::string folder = temp.Path(deep);
  ASSERT_GT(folder.size(), 300U);
  // The folders one by one, through the long-path form the program itself uses.
  std::string made = temp.Path();
  // CreateDirectoryW makes one level at a time, so the parents have to come first. `deep` ends in
  // a slash, so find succeeds in every round, and moving past that slash ends the loop after the
  // last name.
  for (std::size_t start = 0; start < deep.size();) {
    const std::size_t end = deep.find('/', start);
    made += '\\';
    made.append(deep, start, end - start);
    ASSERT_TRUE(::CreateDirectoryW(SystemPath(made).c_str(), nullptr)) << ::GetLastError();
    start = end + 1;
  }
  // `made` has grown into the path of the deepest folder, so the file and the missing name below
  // are both looked up at full depth.
  const std::string file = made + "\\caf\xc3\xa9 \xe2\x9c\x93.txt";
  // CREATE_NEW fails if the file already exists. The handle shares nothing, and it is closed
  // before the status is queried.
  const HANDLE handle = ::CreateFileW(SystemPath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD written = 0;
  ::WriteFile(handle, "12345", 5, &written, nullptr);
  ::CloseHandle(handle);

  const FileStatus status = QueryFileStatus(file);
  EXPECT_TRUE(status.Exists);
  EXPECT_TRUE(status.IsRegularFile);
  // The length matches the five bytes written above.
  EXPECT_EQ(status.Length, 5);
  EXPECT_TRUE(QueryFileStatus(made).IsDirectory);
  EXPECT_FALSE(QueryFileStatus(made + "\\missing.txt").Exists);
}

}  // namespace
}  // namespace Orvane::Platform
