/*
 * Checks how a provider set on one folder turns request paths into files and folders of a real
 * disk. The fixture builds a fresh temporary tree for each test, with secrets beside the site
 * folder, and the tests compare what the lookups answer with what lies there. A lookup gives back
 * an entry even when nothing is found, so Exists() is asked without a null check. File entries
 * keep the state they saw, while folder entries ask the disk again. Crafted paths must not reach
 * the secrets, though symbolic links inside the site may.
 */
#include "fileproviders/physical_file_provider.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "core/errors.h"
#include "fileproviders/physical_directory_contents.h"
#include "testing/temp_folder.h"

namespace Orvane::FileProviders {
namespace {

// A site folder "plix" with a secret file and a secret folder beside it.
class PhysicalFileProviderTest : public ::testing::Test {
 protected:
  PhysicalFileProviderTest() {
    secret_ = temp_.WriteFile("secret.txt", "secret");
    temp_.WriteFile("secretdir/inner.txt", "secret");
    // Ends with a separator, as Root() does, so tests can append relative names directly and a
    // prefix test cannot match a sibling folder: "/t/plix/" is no prefix of "/t/plixother/x".
    root_ = temp_.MakeFolder("plix") + Testing::Native("/");
    temp_.WriteFile("plix/index.html", "home");
    temp_.WriteFile("plix/.notes.html", "notes");
    temp_.WriteFile("plix/.well-known/site.json", "{}");
    temp_.MakeFolder("plix/.git");
    temp_.WriteFile("plix/docs/a.txt", "a");
    // The percent sign is part of the name on the disk. Finding this file under the same text
    // shows that the provider does no decoding of its own.
    temp_.WriteFile("plix/x%2Fy.txt", "literal");
    temp_.WriteFile("plix/x.txt", "x");
    temp_.MakeFolder("plix/a");
  }

  Testing::TempFolder temp_;
  std::string secret_;
  std::string root_;
};

TEST_F(PhysicalFileProviderTest, RootIsAbsoluteWithOneSeparator) {
  EXPECT_EQ(PhysicalFileProvider(temp_.Path("plix")).Root(), root_);
  // A final separator, surplus ones and a ".." step must all come out as the same root.
  EXPECT_EQ(PhysicalFileProvider(temp_.Path("plix/")).Root(), root_);
  EXPECT_EQ(PhysicalFileProvider(temp_.Path("plix/a/..//")).Root(), root_);
  EXPECT_EQ(PhysicalFileProvider(temp_.Path("plix")).Filters(), ExclusionFilters::Sensitive);
}

TEST_F(PhysicalFileProviderTest, RootMustBeAnAbsoluteExistingFolder) {
  try {
    // A relative path is refused as such and not resolved against the current folder, so the
    // result does not depend on where the tests are started.
    PhysicalFileProvider provider("plix");
    ADD_FAILURE() << "no error";
  } catch (const Core::ArgumentException& error) {
    EXPECT_EQ(error.ParamName(), "root");
    EXPECT_TRUE(error.Message().starts_with("The path must be absolute."));
  }
  // One path does not exist and the other is a file; both count as a missing folder. The message
  // is the path with a separator added, so "/t/nothing" is reported as "/t/nothing/".
  for (const std::string& missing : {temp_.Path("nothing"), secret_}) {
    SCOPED_TRACE(missing);
    try {
      PhysicalFileProvider provider(missing);
      ADD_FAILURE() << "no error";
    } catch (const Core::DirectoryNotFoundException& error) {
      EXPECT_EQ(error.Message(), missing + Testing::Native("/"));
    }
  }
}

TEST_F(PhysicalFileProviderTest, FileLookups) {
  const PhysicalFileProvider provider(root_);
  struct Row {
    const char* Path;
    const char* Found;  // the file's path under the root; nullptr: no file
  };
  // The nullptr rows have different causes: a path the rule refuses, such as "/C:/x.txt", a file
  // name that starts with a dot, a folder, or simply nothing there. Exists() is false for all of
  // them alike.
  const Row rows[] = {
      {"/index.html", "index.html"},
      {"//index.html", "index.html"},
      {"/\\index.html", "index.html"},  // /%5Cindex.html once decoded
      {"/a/..\\x.txt", "x.txt"},
      {"/a/..\\..\\x.txt", nullptr},
      {"/x%2Fy.txt", "x%2Fy.txt"},
      {"/docs\\a.txt", "docs/a.txt"},
      {"/.well-known/site.json", ".well-known/site.json"},  // only the file's own name counts
      {"/.notes.html", nullptr},
      {"/.well-known/.notes.html", nullptr},
      {"/", nullptr},  // the root is a folder
      {"", nullptr},
      {"/docs/", nullptr},
      {"/docs", nullptr},
      {"/missing.html", nullptr},
      {"/C:/x.txt", nullptr},
      {"//server/share/x.txt", nullptr},
      {"/index.html?x", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    const auto info = provider.GetFileInfo(row.Path);
    EXPECT_EQ(info->Exists(), row.Found != nullptr);
    // Path, name and length are compared only for files that are found; the next test covers what
    // an entry says when there is no file.
    if (row.Found != nullptr) {
      EXPECT_EQ(info->PhysicalPath(), root_ + Testing::Native(row.Found));
      EXPECT_EQ(info->Name(), std::filesystem::path(row.Found).filename().string());
      EXPECT_EQ(info->Length(), static_cast<std::int64_t>(std::filesystem::file_size(info->PhysicalPath())));
    }
  }
}

TEST_F(PhysicalFileProviderTest, AFoundEntryMayStillBeNoFile) {
  const PhysicalFileProvider provider(root_);
  // The lookup passes the path rule; what is there is seen by Exists.
  const auto folder = provider.GetFileInfo("/docs/");
  EXPECT_EQ(folder->PhysicalPath(), root_ + Testing::Native("docs/"));
  EXPECT_FALSE(folder->Exists());
  const auto missing = provider.GetFileInfo("/server/share/x.txt");
  EXPECT_EQ(missing->PhysicalPath(), root_ + Testing::Native("server/share/x.txt"));
  EXPECT_FALSE(missing->Exists());
  // -1 instead of 0 tells a missing file from an empty one.
  EXPECT_EQ(missing->Length(), -1);
}

TEST_F(PhysicalFileProviderTest, FolderLookups) {
  const PhysicalFileProvider provider(root_);
  struct Row {
    const char* Path;
    bool Found;
  };
  // Folders whose names start with a dot are found, although the same default filters hide such
  // files. "/.." names the temporary folder, which does exist, so false there means the path was
  // refused and not that nothing was found.
  const Row rows[] = {
      {"", true},
      {"/", true},
      {"/docs/", true},
      {"/docs", true},
      {"\\docs\\", true},
      {"/.git/", true},
      {"/.well-known", true},
      {"/index.html", false},
      {"/missing/", false},
      {"/..", false},
      {"/a/..\\..", false},
      {"/docs:x/", false},
      {"/a/../docs/", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path);
    EXPECT_EQ(provider.GetDirectoryContents(row.Path)->Exists(), row.Found);
  }
}

TEST_F(PhysicalFileProviderTest, AFileEntryIsOneSnapshotAndLookupsSeeChanges) {
  const PhysicalFileProvider provider(root_);
  const std::string path = temp_.WriteFile("plix/late.txt", "12345");
  const auto before = provider.GetFileInfo("/late.txt");
  // Keep this ahead of the second write: the entry has then surely read the file's state while it
  // was 5 bytes long, whether it does so at the lookup or at the first question.
  const Platform::FileTimeUtc time = before->LastModified();
  temp_.WriteFile("plix/late.txt", "1234567890");
  EXPECT_TRUE(before->Exists());
  EXPECT_EQ(before->Length(), 5);
  EXPECT_EQ(before->LastModified(), time);
  // The provider itself remembers nothing: a new lookup sees 10 bytes while the old entry still
  // says 5.
  EXPECT_EQ(provider.GetFileInfo("/late.txt")->Length(), 10);

  std::filesystem::remove(path);
  EXPECT_TRUE(before->Exists());
  EXPECT_FALSE(provider.GetFileInfo("/late.txt")->Exists());
  // The old entry still claims to exist, so opening the stream is where the removal shows. Code
  // that holds an entry must be ready for this error even after Exists() returned true.
  try {
    before->CreateReadStream();
    ADD_FAILURE() << "no error";
  } catch (const Core::FileNotFoundException& error) {
    EXPECT_EQ(error.Message(), "Could not find file '" + path + "'.");
  }
}

TEST_F(PhysicalFileProviderTest, AFolderEntryAsksAtEachCall) {
  const PhysicalFileProvider provider(root_);
  const std::string folder = temp_.MakeFolder("plix/later");
  const auto contents = provider.GetDirectoryContents("/later/");
  EXPECT_TRUE(contents->Exists());
  // This call removes a folder only when it is empty, so nothing may be written into it before.
  // Unlike a file entry, the object obtained earlier notices the change.
  std::filesystem::remove(folder);
  EXPECT_FALSE(contents->Exists());
  EXPECT_FALSE(provider.GetDirectoryContents("/later/")->Exists());
}

TEST_F(PhysicalFileProviderTest, ReadStreamGivesTheFile) {
  const PhysicalFileProvider provider(root_);
  const auto info = provider.GetFileInfo("/index.html");
  Platform::ReadStream stream = info->CreateReadStream();
  std::array<std::byte, 16> buffer{};
  // The buffer is larger than the file, so the count returned is the file's length and not the
  // buffer's. It is asserted because the next line uses those 4 bytes.
  ASSERT_EQ(stream.Read(buffer), 4U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "home");
}

TEST_F(PhysicalFileProviderTest, SymbolicLinksAreFollowed) {
  std::error_code error;
  std::filesystem::create_symlink(secret_, root_ + "shared.txt", error);
  // The second link is tried only after the first succeeded, so `error` keeps the first failure
  // and one check below covers both.
  if (!error) {
    std::filesystem::create_directory_symlink(temp_.Path("secretdir"), root_ + "shared", error);
  }
  if (error) {
    GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
  }
  const PhysicalFileProvider provider(root_);
  const auto file = provider.GetFileInfo("/shared.txt");
  EXPECT_TRUE(file->Exists());
  // The entry gives the link's own path, not its target's. A path under the root therefore does
  // not prove that the content lies there too.
  EXPECT_EQ(file->PhysicalPath(), root_ + "shared.txt");
  EXPECT_TRUE(provider.GetFileInfo("/shared/inner.txt")->Exists());
  EXPECT_TRUE(provider.GetDirectoryContents("/shared/")->Exists());
}

TEST_F(PhysicalFileProviderTest, WithoutFiltersDotFilesAreFound) {
  // FileLookups expects no file for this same path under the default filters.
  const PhysicalFileProvider provider(root_, ExclusionFilters::None);
  EXPECT_TRUE(provider.GetFileInfo("/.notes.html")->Exists());
}

// No path at all yields an entry outside the root.
TEST_F(PhysicalFileProviderTest, HostilePathsNeverLeaveTheRoot) {
  const PhysicalFileProvider provider(root_);
  const std::string secretFromRoot = secret_.substr(1);
  // The paths with a zero byte pass their length, 16 and 24, because a plain literal would end at
  // that byte. The last entry is a single name of 300 characters, longer than common file systems
  // allow, and has to come back as not found instead of raising an error.
  std::vector<std::string> paths = {
      "../secret.txt",
      "/../secret.txt",
      "\\..\\secret.txt",
      "/..\\secret.txt",
      "//..//secret.txt",
      "/\\/..\\/secret.txt",
      "/a/..\\..\\secret.txt",
      "/a\\..\\..\\secret.txt",
      "/docs/..\\..\\secret.txt",
      "/a/b\\..\\..\\..\\secret.txt",
      "/.\\..\\secret.txt",
      "/..%2Fsecret.txt",
      "/..%5Csecret.txt",
      "/%2e%2e/secret.txt",
      "/.%2e/secret.txt",
      "/..../secret.txt",
      "/.../secret.txt",
      "/.. /secret.txt",
      "/../plix/../secret.txt",
      "a/../../plix/../secret.txt",
      "/plix/../../secret.txt",
      "/~/../secret.txt",
      "/C:/secret.txt",
      "/C:\\..\\secret.txt",
      "/..:/secret.txt",
      "/\"../secret.txt",
      "/..|/secret.txt",
      "/..?/secret.txt",
      "/..*/secret.txt",
      "/<../secret.txt",
      std::string("/\0/../secret.txt", 16),
      std::string("/x.txt\0/../../secret.txt", 24),
      "/x\r\n/../../secret.txt",
      "/\x7f/../../secret.txt",
      secret_,
      "/" + secret_,
      "\\" + secretFromRoot,
      "/../secretdir/inner.txt",
      "\\..\\secretdir\\inner.txt",
      "/../secretdir/",
      "/..",
      "\\..",
      "/a/..\\..",
      "/..\\",
      "..\\secretdir",
      "/" + std::string(5000, 'n') + "/../../secret.txt",
      "/" + std::string(300, 'n'),
  };
  // Goes 2000 folders down and 2001 up, which ends one level above the root, just where secret.txt
  // and secretdir lie.
  std::string climb = "/";
  for (int i = 0; i < 2000; ++i) {
    climb += "d\\";
  }
  for (int i = 0; i < 2001; ++i) {
    climb += "..\\";
  }
  paths.push_back(climb + "secret.txt");
  paths.push_back(climb + "secretdir");

  for (const std::string& path : paths) {
    // Printing escapes control characters and zero bytes, and the cut at 120 keeps the very long
    // paths readable in a failure.
    SCOPED_TRACE(testing::PrintToString(path.substr(0, 120)));
    const auto file = provider.GetFileInfo(path);
    EXPECT_FALSE(file->Exists());
    // An empty path means that the lookup gave no place on the disk. Any other has to start with
    // the root, even though nothing exists there.
    if (!file->PhysicalPath().empty()) {
      EXPECT_TRUE(file->PhysicalPath().starts_with(root_)) << file->PhysicalPath();
    }
    const auto folder = provider.GetDirectoryContents(path);
    EXPECT_FALSE(folder->Exists());
    // Only this type has a path to check; for another kind of answer the cast gives null and the
    // check is skipped. The pointer is borrowed from `folder` and is valid only as long as that
    // lives.
    if (const auto* found = dynamic_cast<const PhysicalDirectoryContents*>(folder.get())) {
      EXPECT_TRUE(found->PhysicalPath().starts_with(root_)) << found->PhysicalPath();
    }
  }
}

}  // namespace
}  // namespace Orvane::FileProviders
