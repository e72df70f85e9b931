// The browser harness on pages opened from files, without the program: what the browser
// tests build on.

#include "headless_chromium.h"

#include <gtest/gtest.h>

#include "png_image.h"

namespace Orvane::Testing {
namespace {

// The check that a screenshot is not blank can fail: an empty page is one colour.
TEST(HeadlessChromium, AnEmptyPageShowsOneColour) {
  HeadlessChromium chromium;
  ORVANE_SKIP_WITHOUT_CHROMIUM(chromium);
  const Visit visit = chromium.Open("about:blank");
  ASSERT_EQ(visit.exitCode, 0) << visit.errors;
  std::string error;
  const auto shot = ReadPng(chromium.ScreenshotPath(), &error);
  ASSERT_TRUE(shot) << error;
  EXPECT_EQ(shot->width, 800u);
  EXPECT_EQ(shot->height, 600u);
  EXPECT_EQ(DistinctColours(*shot), 1u);
}

TEST(HeadlessChromium, TheSiteFromItsFilesReportsEverythingLoaded) {
  HeadlessChromium chromium;
  ORVANE_SKIP_WITHOUT_CHROMIUM(chromium);
  const std::string page = std::string(ORVANE_E2E_FIXTURES) + "/site/index.html";
  const Visit visit = chromium.Open("file://" + page + "?t=1");
  ASSERT_EQ(visit.exitCode, 0) << visit.errors;
  EXPECT_EQ(PageTitle(visit.dom), "path " + page + "?t=1; stylesheet yes; script yes; image 48x48") << visit.dom;
  std::string error;
  const auto shot = ReadPng(chromium.ScreenshotPath(), &error);
  ASSERT_TRUE(shot) << error;
  EXPECT_GT(DistinctColours(*shot), 1u);
}

}  // namespace
}  // namespace Orvane::Testing
