/*
 * Checks the reported working directory and the folder of the running executable. The working
 * directory belongs to the whole process, so tests that change it use a fixture that saves and
 * restores it.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/errors.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

class CurrentDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(::getcwd(saved_, sizeof saved_), nullptr); }
  // Runs after the test's own temporary folder is gone, so the process leaves a directory that may
  // no longer exist.
  void TearDown() override { ASSERT_EQ(::chdir(saved_), 0); }

 private:
  char saved_[8192] = {};
};

TEST_F(CurrentDirectoryTest, ReportsTheWholeDirectoryHoweverLong) {
  Testing::TempFolder temp;
  std::string relative;
  // Twelve names of 40 letters and a slash add 492 characters, while each name stays within the
  // limit for one component.
  for (int i = 0; i < 12; ++i) {
    relative += std::string(40, static_cast<char>('a' + i)) + "/";
  }
  const std::string deep = temp.MakeFolder(relative);
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  EXPECT_EQ(CurrentDirectory() + "/", temp.Path() + "/" + relative);
}

TEST_F(CurrentDirectoryTest, ARemovedDirectoryFailsWithoutAPath) {
  Testing::TempFolder temp;
  const std::string gone = temp.MakeFolder("gone");
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  // The process must already be inside the folder when it is removed.
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  try {
    CurrentDirectory();
    ADD_FAILURE() << "no error";
  } catch (const Core::DirectoryNotFoundException& error) {
    EXPECT_EQ(error.Message(), "Could not find a part of the path.");
  }
}

TEST(ApplicationBaseDirectoryTest, IsTheFolderOfTheExecutable) {
  const std::string base = ApplicationBaseDirectory();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.front(), '/');
  EXPECT_EQ(base.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(base + "orvane_platform_tests"));
}

}  // namespace
}  // namespace Orvane::Platform
