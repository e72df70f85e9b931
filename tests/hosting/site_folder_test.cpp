/*
 * Checks how a content root and a web root text become two folder paths with a file view on each,
 * using real folders on disk. Tests first lay out the folders, then call ResolveSiteFolders and
 * compare both the returned paths and what is on disk afterwards. Expected failures go through
 * FailureOf, which turns the error into text so that its kind and message are compared together. A
 * missing web root is created on the way, but a missing content root is an error.
 */
#include "hosting/site_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/errors.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "testing/temp_folder.h"
#include "testing/unprivileged.h"

namespace Orvane::Hosting {
namespace {

using Testing::kWindows;

// The kind and message of the error that `resolve` fails with, or "no error".
template <typename Resolve>
std::string FailureOf(Resolve resolve) {
  // Success gives "no error", so comparing with an expected failure also catches a call that
  // should have failed. An exception of another family is not caught here and fails the test by
  // itself.
  try {
    resolve();
    return "no error";
  } catch (const Core::Exception& error) {
    return std::string(error.FullName()) + ": " + error.Message();
  }
}

// The text is taken from a real ArgumentException built with the same message and parameter name,
// so these tests need not know how the class presents the parameter name.
std::string MissingContentRoot(const std::string& contentRoot) {
  const Core::ArgumentException expected("The content root '" + contentRoot + "' does not exist.", "contentRootPath");
  return std::string(expected.FullName()) + ": " + expected.Message();
}

TEST(SiteFolderTest, CreatesAMissingWebRootAndKeepsTheContentRootAsGiven) {
  Testing::TempFolder temp;
  struct Row {
    std::string ContentRoot;
  };
  // The content root path is the text as given; only the web root path is normalised.
  const Row rows[] = {{temp.Path("site")}, {temp.Path("site") + "/"}, {temp.Path("site") + "/./x/.."}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ContentRoot);
    // The previous row created the web root, so the site is removed to let this one start without
    // it. The folder "x" must exist because the last row's path goes through it with "/./x/..".
    std::filesystem::remove_all(temp.Path("site"));
    temp.MakeFolder("site/x");
    const SiteFolders folders = ResolveSiteFolders(row.ContentRoot, "plix");
    EXPECT_EQ(folders.ContentRootPath, row.ContentRoot);
    EXPECT_EQ(folders.WebRootPath, temp.Path("site/plix"));
    EXPECT_TRUE(std::filesystem::is_directory(folders.WebRootPath));
    EXPECT_TRUE(std::filesystem::is_empty(folders.WebRootPath));
    ASSERT_NE(folders.WebRootFileProvider, nullptr);
    // A view's root ends with a separator, although WebRootPath does not.
    EXPECT_EQ(folders.WebRootFileProvider->Root(), temp.Path("site/plix/"));
    EXPECT_EQ(folders.WebRootFileProvider->Filters(), FileProviders::ExclusionFilters::Sensitive);
    EXPECT_FALSE(folders.WebRootFileProvider->GetFileInfo("/index.html")->Exists());
    ASSERT_NE(folders.ContentRootFileProvider, nullptr);
    EXPECT_EQ(folders.ContentRootFileProvider->Root(), temp.Path("site/"));
  }
}

TEST(SiteFolderTest, AnExistingWebRootIsLeftAlone) {
  Testing::TempFolder temp;
  const std::string page = temp.WriteFile("plix/index.html", "home");
  // Adding or removing an entry changes a folder's write time, so an equal time afterwards shows
  // that nothing was created in it, not even for a moment.
  const auto before = std::filesystem::last_write_time(temp.Path("plix"));
  const SiteFolders folders = ResolveSiteFolders(temp.Path(), "plix");
  EXPECT_EQ(std::filesystem::last_write_time(temp.Path("plix")), before);
  EXPECT_TRUE(folders.WebRootFileProvider->GetFileInfo("/index.html")->Exists());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path("plix")), {}), 1);
}

TEST(SiteFolderTest, CreatesEveryMissingFolderAboveTheWebRoot) {
  Testing::TempFolder temp;
  const SiteFolders folders = ResolveSiteFolders(temp.Path(), "a/b/plix");
  EXPECT_EQ(folders.WebRootPath, temp.Path("a/b/plix"));
  EXPECT_TRUE(std::filesystem::is_directory(folders.WebRootPath));
}

// The error names the part that is in the way, not the whole path: for "a/plix" under "above",
// where "a" is a file, it names "above/a". A content root that is a file is reported just like one
// that does not exist.
TEST(SiteFolderTest, WebRootFailures) {
  Testing::TempFolder temp;
  temp.WriteFile("file/plix", "a file");
  temp.WriteFile("above/a", "a file");
  // 300 characters exceed the 255 that common file systems allow for one name.
  const std::string longName(300, 'n');
  struct Row {
    std::string ContentRoot, WebRoot, Failure;
  };
  const Row rows[] = {
      {temp.Path("file"), "plix",
       "Orvane.Core.IOException: Cannot create '" + temp.Path("file/plix") +
           "' because a file or directory with the same name already exists."},
      {temp.Path("above"), "a/plix",
       "Orvane.Core.IOException: Cannot create '" + temp.Path("above/a") +
           "' because a file or directory with the same name already exists."},
      {temp.Path("missing"), "plix", MissingContentRoot(temp.Path("missing"))},
      {temp.Path("file/plix"), "plix", MissingContentRoot(temp.Path("file/plix"))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ContentRoot + " + " + row.WebRoot.substr(0, 20));
    EXPECT_EQ(FailureOf([&] { ResolveSiteFolders(row.ContentRoot, row.WebRoot); }), row.Failure);
  }
  // A name longer than the file system allows: Windows reports it by codes outside the table.
  const std::string tooLong = FailureOf([&] { ResolveSiteFolders(temp.Path(), longName); });
  if (kWindows) {
    EXPECT_TRUE(tooLong.ends_with(temp.Path(longName) + "'") || tooLong.ends_with(temp.Path(longName) + "'."))
        << tooLong;
  } else {
    EXPECT_EQ(tooLong, "Orvane.Core.PathTooLongException: The path '" + temp.Path(longName) +
                           "' is too long, or a component of the specified path is too long.");
  }
  // The refused calls must not have replaced the file that stood in the way.
  EXPECT_TRUE(std::filesystem::is_regular_file(temp.Path("file/plix")));
}

// Mode 0555 lets a user read and enter the site but not add to it. The superuser is not held back
// by such modes, so the call has to run without special rights. The temporary folder above gets
// 0755 so that another user can reach the site at all.
TEST(SiteFolderTest, AFolderTheUserMayNotWriteToRefusesTheWebRoot) {
  Testing::TempFolder temp;
  const std::string site = temp.MakeFolder("site");
  ::chmod(temp.Path().c_str(), 0755);
  ::chmod(site.c_str(), 0555);
  // The error is turned into text inside the callback, because text is what the result carries
  // back.
  const auto result = Testing::RunUnprivileged([&] { return FailureOf([&] { ResolveSiteFolders(site, "plix"); }); });
  if (!result.Ran) {
    GTEST_SKIP() << "cannot run without special rights: " << result.Text;
  }
  EXPECT_EQ(result.Text, "Orvane.Core.UnauthorizedAccessException: Access to the path '" + site + "/plix' is denied.");
  EXPECT_FALSE(std::filesystem::exists(site + "/plix"));
}

TEST(SiteFolderTest, EmptyOrRelativeContentRootsStartAtTheProgramFolder) {
  const std::string base = Platform::ApplicationBaseDirectory();
  Testing::TempFolder temp;
  // The path from the program's folder to the temporary one, typically with several ".." steps at
  // its start.
  const std::string relative = std::filesystem::relative(temp.Path(), base).string();
  // Between two Windows drives no relative path exists and the result is empty, which would test
  // the empty content root instead.
  if (relative.empty() || Platform::IsPathFullyQualified(relative)) {
    GTEST_SKIP() << "the temporary folder is on another drive than the program";
  }
  const SiteFolders folders = ResolveSiteFolders(relative, "plix");
  // The given text is appended to the base as it is, ".." steps included. The web root below is
  // normalised, so it comes out as the plain temporary path.
  EXPECT_EQ(folders.ContentRootPath, base + relative);
  EXPECT_EQ(folders.WebRootPath, temp.Path("plix"));
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path("plix")));

  // Empty: the program's folder itself, which holds no "plix" of its own here.
  const std::string baseWebRoot = base + "site-folder-test-web-root";
  const SiteFolders fromBase = ResolveSiteFolders("", "site-folder-test-web-root");
  EXPECT_EQ(fromBase.ContentRootPath, base);
  EXPECT_EQ(fromBase.WebRootPath, baseWebRoot);
  // This folder lies beside the program and not in the temporary folder, so the test has to remove
  // it itself.
  std::filesystem::remove(baseWebRoot);
}

// The decision goes by the text alone and is the same on each platform: a leading slash or
// backslash, or a letter followed by a colon. "d:" is enough, while "1:\x" is not rooted because a
// digit is no drive letter.
TEST(SiteFolderTest, RootedContentRoots) {
  struct Row {
    const char* Value;
    bool Rooted;
  };
  const Row rows[] = {{"/srv/site", true}, {"\\srv", true},   {"C:\\site", true}, {"d:", true},
                      {"site", false},     {"./site", false}, {"", false},        {"1:\\x", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Value);
    EXPECT_EQ(IsRootedContentRoot(row.Value), row.Rooted);
  }
}

}  // namespace
}  // namespace Orvane::Hosting

namespace Orvane::Hosting {
namespace {

TEST(SiteFolderTest, ABackslashInTheContentRootIsPartOfAName) {
  if (kWindows) {
    GTEST_SKIP() << "on Windows a backslash separates names";
  }
  Testing::TempFolder temp;
  // Creates a single folder whose name is three characters long, with the backslash in the middle.
  const std::string root = temp.MakeFolder("a\\b");
  temp.MakeFolder("a/b");  // the folder the name would wrongly be read as
  temp.WriteFile("a\\b/plix/index.html", "inside");
  const SiteFolders folders = ResolveSiteFolders(root, "plix");
  EXPECT_EQ(folders.WebRootPath, root + "/plix");
  EXPECT_FALSE(std::filesystem::exists(temp.Path("a/b/plix")));
  // Request paths still separate names at "\".
  const auto file = folders.WebRootFileProvider->GetFileInfo("/\\index.html");
  EXPECT_TRUE(file->Exists());
  EXPECT_EQ(file->PhysicalPath(), root + "/plix/index.html");
  // Read as separators, the backslashes make this climb out of the web root, so the file is not
  // found even though one exists in the site.
  EXPECT_FALSE(folders.WebRootFileProvider->GetFileInfo("/..\\..\\b/plix/index.html")->Exists());
}

}  // namespace
}  // namespace Orvane::Hosting
