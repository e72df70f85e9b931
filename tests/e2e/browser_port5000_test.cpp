// The browser launch of the real executable, seen through a stand-in opener.

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// The local wall clock as 100-ns ticks since 0001-01-01, computed here independently.
std::int64_t LocalTicksNow() {
  // One clock reading feeds both the tick count and the zone offset, so the two cannot disagree.
  // The nanoseconds since 1970 are divided by 100 and added to the ticks at 1970. For New York in
  // winter tm_gmtoff is -18000, which takes off 180000000000 ticks.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  const auto hundredNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
  return 621355968000000000LL + hundredNs + static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000LL;
}

// Polls for up to 200 * 25 ms, about five seconds. The opener writes its "listening" line last, so
// seeing it means the arguments are there too. After a time-out the log is returned as it stands,
// so that the caller's check can show it.
std::string WaitForOpenerLog(const Orvane& app) {
  for (int i = 0; i < 200; ++i) {
    const std::string log = app.OpenerLog();
    if (log.find("listening: ") != std::string::npos) {
      return log;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return app.OpenerLog();
}

TEST(BrowserOnPort5000, OneCallWithTheBrowserUrlOnceTheServerListens) {
  for (const char* zone : {"UTC", "America/New_York"}) {
    SCOPED_TRACE(zone);
    Environment env = BaseEnvironment();
    env["TZ"] = zone;
    ::setenv("TZ", zone, 1);
    ::tzset();
    const std::int64_t before = LocalTicksNow();
    Orvane app(env);
    // Read as soon as the first status line is there: the URL was formed before it was written.
    ASSERT_TRUE(app->WaitForOutput("Hosting environment: ")) << app->Output() << app->Errors();
    const std::int64_t after = LocalTicksNow();
    ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
    const std::string log = WaitForOpenerLog(app);
    const std::string prefix = "call: 1\narg: http://localhost:5000/?t=";
    ASSERT_EQ(log.rfind(prefix, 0), 0u) << log;
    const auto end = log.find('\n', prefix.size());
    const std::string digits = log.substr(prefix.size(), end - prefix.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    const std::int64_t ticks = std::stoll(digits);
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after);
    EXPECT_EQ(log.substr(end + 1), "listening: yes\n") << "exactly one call";
    // The status lines are untouched by the launch.
    EXPECT_EQ(app->Output().rfind("Hosting environment: Production\r\n", 0), 0u) << app->Output();
    app->Signal(SIGINT);
    EXPECT_EQ(app->WaitForExit(), 0);
    EXPECT_EQ(app->Errors(), "");
  }
  ::unsetenv("TZ");
  ::tzset();
}

TEST(BrowserOnPort5000, NoOpenerAtAllChangesNothingVisible) {
  // No opener at all: the program's search path holds no xdg-open (not even the system's own,
  // which a browser brings along), and under Wine, whose browser opener also tries
  // /usr/bin/open by its full path, that opener is turned off.
  Environment env = BaseEnvironment();
  if (kTargetIsWindows) {
    std::string& overrides = env["WINEDLLOVERRIDES"];
    overrides += overrides.empty() ? "winebrowser.exe=d" : ";winebrowser.exe=d";
  }
  Orvane app(env, {}, /*withOpener=*/false);
  ASSERT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  EXPECT_EQ(app->Output().rfind("Hosting environment: Production\r\n", 0), 0u) << app->Output();
  EXPECT_EQ(
      Exchange("127.0.0.1", 5000, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").rfind("HTTP/1.1 404", 0),
      0u);
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
}

TEST(BrowserOnPort5000, OtherListeningAddressesStillOpenPort5000) {
  const int port = FreePort();
  Orvane app(WithUrls("http://127.0.0.1:" + std::to_string(port)));
  ASSERT_TRUE(app->WaitForOutput(kStartedLine));
  const std::string log = WaitForOpenerLog(app);
  // Only the start of the log is compared: the program was told to listen elsewhere, so the
  // "listening" answer for port 5000 is left open.
  EXPECT_EQ(log.rfind("call: 1\narg: http://localhost:5000/?t=", 0), 0u) << log;
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
}

}  // namespace
}  // namespace Orvane::Testing
