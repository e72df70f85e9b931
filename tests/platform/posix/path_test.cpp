/*
 * Checks the path functions under POSIX rules, where "/" separates and "\" is an ordinary
 * character of a name. JoinUnderRoot is the exception: it reads "\" in its second argument as "/",
 * and is checked against GetFullPath over a generated set of texts.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

TEST(PathTest, FullPathResolvesDotsBetweenSlashesOnly) {
  struct Row {
    const char* Path;
    const char* Full;
  };
  // A slash at the end survives, but a final "." or ".." leaves none: "/a/b/../" gives "/a/" and
  // "/a/b/.." gives "/a". At the root ".." stays there, and "%2e%2e" is a plain name.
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

// Every text of up to five pieces of a, b., ., .., / and \ under three roots: the one-pass
// join gives exactly what GetFullPath gives for the joined text with "\" read as "/", and
// leaves nothing of what its output held before.
TEST(PathTest, JoinUnderRootNormalisesAsGetFullPathDoes) {
  const std::string roots[] = {"/", "/r/plix/", "/r\\x/plix/"};
  const std::string pieces[] = {"a", "b.", ".", "..", "/", "\\"};
  std::vector<std::string> rests = {""};
  for (std::size_t from = 0, length = 0; length < 5; ++length) {
    const std::size_t to = rests.size();
    // Each round extends just the texts of the round before, giving 1 + 6 + 36 + 216 + 1296 + 7776
    // = 9331 in the end. It goes by index because push_back may move the vector's elements.
    for (std::size_t i = from; i < to; ++i) {
      for (const std::string& piece : pieces) {
        rests.push_back(rests[i] + piece);
      }
    }
    from = to;
  }
  std::string out = "left over from before";
  for (const std::string& root : roots) {
    for (const std::string& rest : rests) {
      std::string joined = root;
      // Only the rest is converted; the backslash in the root "/r\x/plix/" belongs to a folder
      // name and must survive.
      for (const char c : rest) {
        joined += c == '\\' ? '/' : c;
      }
      JoinUnderRoot(root, rest, out);
      ASSERT_EQ(out, GetFullPath(joined)) << "root " << root << ", rest " << rest;
    }
  }
}

TEST(PathTest, RelativePathIsMadeAbsoluteAgainstTheCurrentDirectory) {
  Testing::TempFolder temp;
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(temp.Path().c_str()), 0);
  const std::string full = GetFullPath("a/../b\\c");
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked.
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
  // An absolute second path replaces the first instead of being joined to it.
  EXPECT_EQ(JoinPath("/a", "/b"), "/b");
  EXPECT_EQ(JoinPath("/a", ""), "/a/");

  EXPECT_EQ(ParentPath("/a/b/c"), "/a/b");
  // Slashes at the end are ignored here, whereas FileName takes "/a/" to end in an empty name.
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
