#include "fileproviders/path_rule.h"

#include <gtest/gtest.h>

#include "testing/temp_folder.h"

namespace Orvane::FileProviders {
namespace {

// The expected paths below are written for the root /site/plix/; OnThisSystem gives them in
// the form of the system the tests run on.
#if defined(_WIN32)
constexpr std::string_view kRoot = "C:\\site\\plix\\";
#else
constexpr std::string_view kRoot = "/site/plix/";
#endif
constexpr const char* kSame = "same";

std::string OnThisSystem(std::string_view expected) {
  constexpr std::string_view kWrittenRoot = "/site/plix/";
  return std::string(kRoot) + Testing::Native(std::string(expected.substr(kWrittenRoot.size())));
}

TEST(PathRuleTest, ForbiddenCharacters) {
  const std::string_view forbidden[] = {"\"",   "<",  ">",  "|",   ":", "*", "?", std::string_view("\0", 1),
                                        "\x01", "\t", "\n", "\x1f"};
  for (const std::string_view c : forbidden) {
    SCOPED_TRACE(static_cast<int>(c[0]));
    EXPECT_TRUE(HasForbiddenCharacter("/a" + std::string(c) + "b"));
    EXPECT_EQ(ApplyPathRule(kRoot, "/a" + std::string(c) + "b"), std::nullopt);
  }
  const std::string_view allowed[] = {"/a b", "/%2F", "/x+y", "/\x7f", "/caf\xc3\xa9", "/a'b", "/[x]", "/~u"};
  for (const std::string_view path : allowed) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(HasForbiddenCharacter(path));
  }
}

TEST(PathRuleTest, ResolvesUnderTheRootOrRefuses) {
  struct Row {
    const char* Path;
    const char* Resolved;  // nullptr: refused
    // Where Windows' normalisation differs (it drops a final dot of a segment and the dots and
    // blanks that end the last one); kSame: as Resolved.
    const char* WindowsResolved = kSame;
  };
  const Row rows[] = {
      // leading separators of any number and mix are dropped
      {"", "/site/plix/"},
      {"/", "/site/plix/"},
      {"/index.html", "/site/plix/index.html"},
      {"//index.html", "/site/plix/index.html"},
      {"/\\index.html", "/site/plix/index.html"},
      {"\\/\\//index.html", "/site/plix/index.html"},
      {"index.html", "/site/plix/index.html"},
      {"//server/share/x.txt", "/site/plix/server/share/x.txt"},
      // "\" separates like "/"
      {"/docs\\a.txt", "/site/plix/docs/a.txt"},
      {"/docs/", "/site/plix/docs/"},
      // the depth walk: never below the root, not even on the way
      {"/a/..\\x.txt", "/site/plix/x.txt"},
      {"/a/..\\..\\x.txt", nullptr},
      {"a/../../plix/x", nullptr},
      {"a/../x", "/site/plix/x"},
      {"..", nullptr},
      {"/..", nullptr},
      {"\\..", nullptr},
      {"/./..", nullptr},
      {"/a//..//..", nullptr},
      {"/a/b/../../c", "/site/plix/c"},
      {"/a/./b/.\\..", "/site/plix/a"},
      {"/a/..", nullptr},
      {"/a/../", "/site/plix/"},
      // names that only look like climbs
      {"/...", "/site/plix/...", "/site/plix/"},
      {"/..../x", "/site/plix/..../x", "/site/plix/.../x"},
      {"/..a/b..", "/site/plix/..a/b..", "/site/plix/..a/b"},
      // Windows' normalisation turns "..." into ".." and leaves it: refused there
      {"/.../secret.txt", "/site/plix/.../secret.txt", nullptr},
      {"/%2e%2e/x", "/site/plix/%2e%2e/x"},
      {"/x%2Fy.txt", "/site/plix/x%2Fy.txt"},
      {"/.well-known/site.json", "/site/plix/.well-known/site.json"},
      // drives and streams
      {"/C:/x.txt", nullptr},
      {"/x.txt::$DATA", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    const std::optional<std::string> resolved = ApplyPathRule(kRoot, row.Path);
    const char* expected = Testing::kWindows && row.WindowsResolved != kSame ? row.WindowsResolved : row.Resolved;
    if (expected == nullptr) {
      EXPECT_EQ(resolved, std::nullopt);
    } else {
      EXPECT_EQ(resolved, std::optional<std::string>(OnThisSystem(expected)));
    }
  }
}

TEST(PathRuleTest, VeryDeepAndVeryLongPathsStayInside) {
  std::string down;
  for (int i = 0; i < 5000; ++i) {
    down += "d/";
  }
  std::string up;
  for (int i = 0; i < 5000; ++i) {
    up += "../";
  }
  EXPECT_EQ(ApplyPathRule(kRoot, "/" + down + up + "x"), std::optional<std::string>(OnThisSystem("/site/plix/x")));
  EXPECT_EQ(ApplyPathRule(kRoot, "/" + down + up + "../x"), std::nullopt);
  const std::string longName(100000, 'n');
  EXPECT_EQ(ApplyPathRule(kRoot, "/" + longName), std::optional<std::string>(OnThisSystem("/site/plix/" + longName)));
}

}  // namespace
}  // namespace Orvane::FileProviders
