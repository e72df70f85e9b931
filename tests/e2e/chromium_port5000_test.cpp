// The real executable met by a real browser: headless chromium, on port 5000.

#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "e2e.h"
#include "headless_chromium.h"
#include "png_image.h"
#include "video_clip.h"

namespace Orvane::Testing {
namespace {

// Copies a fixture folder's files into the site folder of `folder`.
void CopyFixture(const std::string& fixture, const std::string& folder) {
  std::filesystem::create_directory(folder + "/plix");
  std::filesystem::copy(std::string(ORVANE_E2E_FIXTURES) + "/" + fixture, folder + "/plix",
                        std::filesystem::copy_options::recursive);
}

Environment WithHome(const std::string& home) {
  Environment environment = BaseEnvironment();
  environment["HOME"] = home;
  return environment;
}

// The page plays the clip muted and seeks it near its end, which a browser does only on a
// resource whose server honours range requests.
TEST(ChromiumOnPort5000, SeeksNearTheEndOfAVideo) {
  HeadlessChromium chromium;
  ORVANE_SKIP_WITHOUT_CHROMIUM(chromium);
  std::string error;
  const std::string clip = VideoClip(&error);
  ASSERT_NE(clip, "") << error;
  Orvane app(WithHome(chromium.Home()), {}, true, [&](const std::string& folder) {
    CopyFixture("video", folder);
    std::filesystem::copy_file(clip, folder + "/plix/clip.webm");
  });
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();

  const Visit visit = chromium.Open("http://localhost:5000/video.html");
  ASSERT_EQ(visit.exitCode, 0) << visit.errors;
  const std::string title = PageTitle(visit.dom);
  int ranges = 0;
  double start = -1;
  double end = -1;
  double duration = -1;
  double seeked = -1;
  ASSERT_EQ(std::sscanf(title.c_str(), "seekable %d %lf %lf; duration %lf; seeked %lf", &ranges, &start, &end,
                        &duration, &seeked),
            5)
      << visit.dom << visit.errors;
  EXPECT_NEAR(duration, kVideoClipSeconds, 0.1) << title;
  EXPECT_EQ(ranges, 1) << title;
  EXPECT_EQ(start, 0) << title;
  EXPECT_NEAR(end, duration, 0.01) << title;
  EXPECT_GE(seeked, duration - 0.6) << title;
  EXPECT_LE(seeked, duration) << title;

  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
}

// The main road as a user meets it: the program starts in a folder, its browser launch ends in
// "xdg-open", here a stand-in that opens the URL in chromium, and the site's default document
// arrives with its stylesheet, script and image.
TEST(ChromiumOnPort5000, OpensTheSiteItServesInTheBrowser) {
  HeadlessChromium chromium;
  ORVANE_SKIP_WITHOUT_CHROMIUM(chromium);
  Orvane app(
      WithHome(chromium.Home()), {}, true, [](const std::string& folder) { CopyFixture("site", folder); }, {},
      chromium.OpenerScript());
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();

  const auto visit = chromium.WaitForOpener();
  ASSERT_TRUE(visit) << "chromium did not finish";
  EXPECT_EQ(visit->exitCode, 0) << visit->errors;
  const std::string url = chromium.OpenerArguments();
  const std::string origin = "http://localhost:5000";
  ASSERT_EQ(url.rfind(origin + "/?t=", 0), 0u) << url;
  const std::string pathAndQuery = url.substr(origin.size(), url.size() - origin.size() - 1);
  EXPECT_EQ(PageTitle(visit->dom), "path " + pathAndQuery + "; stylesheet yes; script yes; image 48x48")
      << visit->dom << visit->errors;
  std::string error;
  const auto shot = ReadPng(chromium.ScreenshotPath(), &error);
  ASSERT_TRUE(shot) << error;
  EXPECT_GT(DistinctColours(*shot), 1u) << "the screenshot is blank";

  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
}

}  // namespace
}  // namespace Orvane::Testing
