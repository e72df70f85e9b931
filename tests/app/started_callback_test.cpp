/*
 * Checks the URL text made from a tick count, then the callback slot shared by the whole process.
 * The holder tests work on static state, so they compare addresses and do not assume an empty slot
 * at the start. On Linux the callback really runs: a script in a temporary folder records its
 * arguments, and the ticks in the recorded URL must lie between two clock readings.
 */
#include "app/started_callback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/date_time_ticks.h"
#include "platform/local_clock.h"

#if defined(__linux__)
#include <filesystem>

#include "testing/scoped_environment.h"
#endif

namespace Orvane::App {
namespace {

TEST(BrowserUrl, PrefixAndTheTickTextUnchanged) {
  const struct Row {
    std::int64_t ticks;
    const char* url;
  } rows[] = {
      {638713296000000000, "http://localhost:5000/?t=638713296000000000"},
      {636809472000000000, "http://localhost:5000/?t=636809472000000000"},
      {0, "http://localhost:5000/?t=0"},
      {99999999999999999, "http://localhost:5000/?t=99999999999999999"},
      {Core::kMaxTicks, "http://localhost:5000/?t=3155378975999999999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(BrowserUrl(row.ticks), row.url);
  }
  // The prefix has 25 characters and this count has 18 digits, which makes 43.
  EXPECT_EQ(BrowserUrl(638713296000000000).size(), 43u);
}

TEST(StartedCallbackHolder, OneInstanceAndOneCallbackObjectForTheProcess) {
  const StartedCallbackHolder* instance = &StartedCallbackHolder::Instance();
  EXPECT_EQ(&StartedCallbackHolder::Instance(), instance);

  const StartedCallbackHolder::Callback& first = StartedCallbackHolder::GetOrCreateCallback();
  EXPECT_TRUE(static_cast<bool>(first));
  EXPECT_EQ(&StartedCallbackHolder::CachedCallback(), &first);
  EXPECT_TRUE(static_cast<bool>(StartedCallbackHolder::CachedCallback()));

  // A later run of Configure reuses what the slot holds.
  const StartedCallbackHolder::Callback& second = StartedCallbackHolder::GetOrCreateCallback();
  EXPECT_EQ(&second, &first);
}

#if defined(__linux__)
// On Linux the direct start of the URL fails (no such program) and "xdg-open" follows; a
// fake one first on PATH writes down what it was given.
TEST(StartedCallbackHolder, OpensTheBrowserUrlOfTheLocalClockNow) {
  Testing::TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::filesystem::path record = std::filesystem::path(folder.Path()) / "record";
  // The script writes to a ".part" file and renames it at the end, so waiting for the record never
  // yields a half-written one. The argument count comes first, then one argument per line.
  Testing::WriteFile(std::filesystem::path(folder.Path()) / "xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".part'\nmv '" +
                         record.string() + ".part' '" + record.string() + "'\n",
                     0755);
  // The system folders stay on PATH because the script needs mv.
  Testing::ScopedEnvironmentVariable path("PATH", folder.Path() + ":/usr/bin:/bin");

  const std::int64_t before = Platform::LocalNowTicks();
  EXPECT_NO_THROW(StartedCallbackHolder::GetOrCreateCallback()());
  const std::int64_t after = Platform::LocalNowTicks();

  ASSERT_TRUE(Testing::WaitForFile(record)) << "xdg-open was not started";
  const std::string text = Testing::ReadFile(record);
  // The leading 1 is the argument count: the URL must arrive as a single argument.
  const std::string prefix = "1\nhttp://localhost:5000/?t=";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  ASSERT_TRUE(text.ends_with("\n")) << text;
  const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  // Local dates from late 317 to late 3169 have 18 digits. This and the next check come before
  // stoll, which would throw on text without a number.
  ASSERT_EQ(digits.size(), 18u) << text;
  ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << text;
  const std::int64_t ticks = std::stoll(digits);
  EXPECT_LE(before, ticks);
  EXPECT_LE(ticks, after);
}
#endif

}  // namespace
}  // namespace Orvane::App
