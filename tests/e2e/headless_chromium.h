#pragma once
// Debian's chromium for the end-to-end tests: headless, with an empty HOME and a fresh profile
// of its own, and none of the background traffic that this machine's closed network refuses.
// One instance serves one visit: chromium opens one page, lets it load and run its timers in
// virtual time, prints the page's DOM and writes a screenshot of it.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace Orvane::Testing {

// What one visit left behind.
struct Visit {
  std::optional<int> exitCode;  // nullopt: chromium did not end in time
  std::string dom;
  std::string errors;  // chromium's standard error, for failure messages
};

class HeadlessChromium {
 public:
  // Finds chromium on the test's own PATH.
  HeadlessChromium();

  bool Installed() const { return !program_.empty(); }
  // The empty folder that serves chromium, and whatever starts it, as HOME.
  std::string Home() const { return folder_.Path("home"); }
  std::string ScreenshotPath() const { return folder_.Path("screenshot.png"); }

  // Opens `url` itself, with HOME set to Home().
  Visit Open(const std::string& url, std::chrono::seconds timeout = std::chrono::seconds(45)) const;

  // A stand-in "xdg-open" script that makes the visit with the URL it is called with and keeps
  // what the visit left for WaitForOpener.
  std::string OpenerScript() const;
  // Waits, at most `timeout`, until the stand-in's visit has ended; nullopt when it has not.
  std::optional<Visit> WaitForOpener(std::chrono::seconds timeout = std::chrono::seconds(45)) const;
  // The arguments that the stand-in was called with, one per line.
  std::string OpenerArguments() const;

 private:
  // Chromium's arguments before the URL: they print the DOM and write the screenshot.
  std::vector<std::string> Arguments() const;

  std::string program_;
  TempFolder folder_;
};

// Skips the running test, saying why, where chromium is not installed.
#define ORVANE_SKIP_WITHOUT_CHROMIUM(chromium) \
  if (!(chromium).Installed()) GTEST_SKIP() << "chromium is not installed here (scripts/setup installs Debian's)"

// The text of the DOM's <title> element, empty when it has none.
std::string PageTitle(const std::string& dom);

}  // namespace Orvane::Testing
