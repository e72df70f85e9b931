// The site folder as the executable creates and checks it.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

namespace fs = std::filesystem;

Environment OnFreePort() { return WithUrls("http://127.0.0.1:" + std::to_string(FreePort())); }

void StartAndStop(Orvane& app) {
  // A failed ASSERT returns from this helper and not from the test, which goes on with its own
  // checks.
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
}

TEST(SiteFolder, CreatedEmptyWhenMissing) {
  Orvane app(OnFreePort());
  StartAndStop(app);
  // The program has ended, but app is still alive and its folder can be looked at.
  const fs::path plix = fs::path(app.folder.Path()) / "plix";
  EXPECT_TRUE(fs::is_directory(plix));
  EXPECT_TRUE(fs::is_empty(plix));
  EXPECT_NE(app->Output().find("\r\nContent root path: " + TargetPath(app.folder.Path()) + "\r\n"), std::string::npos);
}

TEST(SiteFolder, AnExistingSiteIsLeftAsItIs) {
  fs::file_time_type folderTime;
  Orvane app(OnFreePort(), {}, true, [&](const std::string& folder) {
    fs::create_directory(folder + "/plix");
    std::ofstream(folder + "/plix/index.html") << "hello";
    // Taken after the file is written, because adding an entry changes the folder's own time.
    folderTime = fs::last_write_time(folder + "/plix");
  });
  StartAndStop(app);
  const fs::path plix = fs::path(app.folder.Path()) / "plix";
  // Creating, removing or renaming an entry would move this time, so equality shows that the
  // program did none of these.
  EXPECT_EQ(fs::last_write_time(plix), folderTime);
  EXPECT_EQ(std::distance(fs::directory_iterator(plix), fs::directory_iterator()), 1);
}

TEST(SiteFolder, AFileNamedPlixEndsTheStart) {
  // With a plain file in the folder's place, the program can neither use it as the site nor create
  // the folder.
  Orvane app(OnFreePort(), {}, true, [](const std::string& folder) { std::ofstream(folder + "/plix") << "x"; });
  const auto code = app->WaitForExit();
  // An empty result holds no exit code, and reading *code below would then be undefined.
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(app->Output(), "");
  EXPECT_EQ(app->Errors(), "Unhandled Exception: Orvane.Core.IOException: Cannot create '" +
                               TargetPath(app.folder.Path() + "/plix") +
                               "' because a file or directory with the same name already exists.\r\n");
  EXPECT_EQ(app.OpenerLog(), "");
}

TEST(SiteFolder, AFolderTheUserMayNotWriteEndsTheStart) {
  // An empty text means that the program can be run as nobody here; otherwise it is the reason
  // shown with the skip.
  if (const std::string why = WhyNotAsNobody(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // The folder stays root's and read-only to others; the program runs as nobody.
  Orvane app(
      OnFreePort(), {}, false, [](const std::string& folder) { ::chmod(folder.c_str(), 0755); }, kAsNobody);
  const auto code = app->WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(app->Output(), "");
  EXPECT_EQ(app->Errors(), "Unhandled Exception: Orvane.Core.UnauthorizedAccessException: Access to the path '" +
                               app.folder.Path() + "/plix' is denied.\r\n");
}

}  // namespace
}  // namespace Orvane::Testing
