// The current directory and the program's folder through the wide-character calls.

#include "platform/environment.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows/wide_text.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

// The current directory belongs to the whole process, so it is saved before a test changes it and
// put back afterwards.
class WindowsCurrentDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.resize(32768);
    // Given a large enough buffer, the call returns the path's length without the terminating
    // null, so this resize cuts the string down to the path itself.
    saved_.resize(::GetCurrentDirectoryW(static_cast<DWORD>(saved_.size()), saved_.data()));
  }
  void TearDown() override { ::SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

TEST_F(WindowsCurrentDirectoryTest, ShortNamesAreReportedByTheirLongNames) {
  Testing::TempFolder temp;
  const std::string folder = temp.MakeFolder("A long folder name \xc3\xa9");
  wchar_t shortName[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(Widen(folder).c_str(), shortName, MAX_PATH);
  // A length of 0 means the call failed, and MAX_PATH or more means the buffer was too small. A
  // name without a tilde was not shortened, so the test would prove nothing.
  if (length == 0 || length >= MAX_PATH || std::wstring(shortName).find(L'~') == std::wstring::npos) {
    GTEST_SKIP() << "this file system gives no short names";
  }
  ASSERT_TRUE(::SetCurrentDirectoryW(shortName));
  EXPECT_EQ(CurrentDirectory(), folder);
}

TEST_F(WindowsCurrentDirectoryTest, NonAsciiNamesPassUnchanged) {
  Testing::TempFolder temp;
  // The name is UTF-8: the accented letter takes two bytes and the check mark three, so both must
  // survive the way to wide characters and back.
  const std::string folder = temp.MakeFolder("caf\xc3\xa9 \xe2\x9c\x93");
  ASSERT_TRUE(::SetCurrentDirectoryW(Widen(folder).c_str()));
  EXPECT_EQ(CurrentDirectory(), folder);
}

TEST(WindowsEnvironmentTest, NamesCompareIgnoringCase) {
  EXPECT_TRUE(EnvironmentNamesEqual("ASPNETCORE_URLS", "aspnetcore_urls"));
  // The second name lacks only the last letter, so a match on a common prefix would fail here.
  EXPECT_FALSE(EnvironmentNamesEqual("ASPNETCORE_URLS", "ASPNETCORE_URL"));
}

TEST(WindowsApplicationBaseDirectoryTest, IsTheFolderOfTheExecutable) {
  const std::string base = ApplicationBaseDirectory();
  ASSERT_FALSE(base.empty());
  // The closing backslash is part of the result, which is why a file name can be appended directly
  // below.
  EXPECT_EQ(base.back(), '\\');
  EXPECT_TRUE(std::filesystem::exists(base + "orvane_platform_tests.exe"));
}

}  // namespace
}  // namespace Orvane::Platform
