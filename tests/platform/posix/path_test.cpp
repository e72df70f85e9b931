/*
 * Checks path handling where the forward slash is the sole separator and a backslash is an
 * ordinary character. Full paths are worked out from text, and relative ones start from the
 * current directory. The last test covers joining and splitting.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

TEST(PathTest, FullPathResolvesDotsBetweenSlashesOnly) {
  struct Row {
    const char* Path;
    const char* Full;
  };
  // Dots count only as whole segments, so "..." and " .." are kept, and percent escapes are not
  // decoded. Going above the root stays at the root. A final slash survives: "/a/b/../" becomes
  // "/a/", but "/a/b/.." becomes "/a".
  const Row rows[] = {
      {"/", "/"},
      {"/a/b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"//a///b", "/a/b"},
      {"/a\\b/c\\", "/a\\b/c\\"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/b\\..\\c", "/a/b\\..\\c"},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"/a/.../b", "/a/.../b"},
      {"/a/..b/c..", "/a/..b/c.."},
      {"/a/ ../b", "/a/ ../b"},
      {"/r/plix/%2e%2e/x", "/r/plix/%2e%2e/x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    EXPECT_EQ(GetFullPath(row.Path), row.Full);
  }
}

TEST(PathTest, RelativePathIsMadeAbsoluteAgainstTheCurrentDirectory) {
  Testing::TempFolder temp;
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(temp.Path().c_str()), 0);
  const std::string full = GetFullPath("a/../b\\c");
  // Restored before the comparison, and before the temporary folder is removed.
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_EQ(full, temp.Path() + "/b\\c");
}

TEST(PathTest, JoinParentAndName) {
  EXPECT_TRUE(IsPathFullyQualified("/a"));
  EXPECT_FALSE(IsPathFullyQualified("\\a"));
  EXPECT_FALSE(IsPathFullyQualified("a/b"));
  EXPECT_FALSE(IsPathFullyQualified(""));

  EXPECT_EQ(JoinPath("/a", "plix"), "/a/plix");
  EXPECT_EQ(JoinPath("/a/", "plix"), "/a/plix");
  // An absolute second part replaces the first.
  EXPECT_EQ(JoinPath("/a", "/b"), "/b");
  EXPECT_EQ(JoinPath("/a", ""), "/a/");

  EXPECT_EQ(ParentPath("/a/b/c"), "/a/b");
  // Trailing slashes are skipped before the last name is removed, whereas `FileName` below treats
  // the text after a final slash as an empty name.
  EXPECT_EQ(ParentPath("/a/b/c//"), "/a/b");
  EXPECT_EQ(ParentPath("/a"), "/");
  EXPECT_EQ(ParentPath("/"), "/");

  EXPECT_EQ(FileName("/a/b.txt"), "b.txt");
  EXPECT_EQ(FileName("/a/"), "");
  EXPECT_EQ(WithTrailingSeparator("/a"), "/a/");
  EXPECT_EQ(WithTrailingSeparator("/a/"), "/a/");
}

}  // namespace
}  // namespace Orvane::Platform
