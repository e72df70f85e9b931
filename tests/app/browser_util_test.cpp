/*
 * Checks how OpenBrowser starts a URL: first directly, as a file name, and when that start throws,
 * through an opener chosen by asking about Windows, Linux and OSX in that order. FakeSystem
 * supplies both the system test and the process start; it records questions and starts and throws
 * the errors queued by start index, so its tests launch no real program. One test, built on Linux
 * only, calls the real entry point with PATH set to an empty folder. The last test covers the
 * ampersand escaping used for the cmd arguments.
 */
#include "app/browser_util.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

#if defined(__linux__)
#include "testing/scoped_environment.h"
#endif

namespace Orvane::App {
namespace {

using Platform::OSPlatform;
using Platform::ProcessStartInfo;

// The parts of a start that the tests compare. The defaulted operator== covers all three fields,
// so whole lists of starts can be checked at once.
struct Start {
  std::string fileName;
  std::string arguments;
  bool createNoWindow;
  bool operator==(const Start&) const = default;
};

// Makes a failed comparison print readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Start& start) {
  return out << "{\"" << start.fileName << "\", \"" << start.arguments << "\", " << start.createNoWindow << "}";
}

const char* Name(OSPlatform platform) {
  switch (platform) {
    case OSPlatform::Windows:
      return "Windows";
    case OSPlatform::Linux:
      return "Linux";
    case OSPlatform::OSX:
      return "OSX";
  }
  return "?";
}

// A system that answers the system test with a fixed system (none for any other system) and
// a start that records each call and fails as told.
class FakeSystem {
 public:
  explicit FakeSystem(std::optional<OSPlatform> system) : system_(system) {}

  // The returned function captures this, as does the one from Starter, so the FakeSystem must
  // outlive both.
  Detail::SystemTest Test() {
    return [this](OSPlatform platform) {
      questions_.push_back(Name(platform));
      // An empty optional equals no platform, so a FakeSystem built with nullopt answers every
      // question with false.
      return system_ == platform;
    };
  }
  Detail::StartProcess Starter() {
    return [this](const ProcessStartInfo& startInfo) -> std::unique_ptr<Platform::Process> {
      starts_.push_back({startInfo.FileName, startInfo.Arguments, startInfo.CreateNoWindow});
      // The start is recorded before it may throw, so failed attempts show up in Starts() too. The
      // current start has index size() - 1; a null entry, or an index past the end of the list,
      // means that it succeeds.
      if (starts_.size() <= failures_.size() && failures_[starts_.size() - 1]) {
        std::rethrow_exception(failures_[starts_.size() - 1]);
      }
      return nullptr;  // a start that returns no process object
    };
  }

  // The n-th start (from 0) raises this error.
  void FailStart(std::size_t index, std::exception_ptr error) {
    // Growing the list fills the gaps with null pointers: after FailStart(0) and FailStart(2),
    // start 1 still succeeds. Taking the maximum keeps entries that were set at higher indices.
    failures_.resize(std::max(failures_.size(), index + 1));
    failures_[index] = std::move(error);
  }

  void Open(const std::string& url) { Detail::OpenBrowser(url, Test(), Starter()); }

  // The error that leaves OpenBrowser, or none.
  std::exception_ptr OpenAndCatch(const std::string& url) {
    // Catches everything, because some tests throw a plain int, and hands back a pointer that can
    // be compared with the queued one.
    try {
      Open(url);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  const std::vector<std::string>& Questions() const { return questions_; }
  const std::vector<Start>& Starts() const { return starts_; }

 private:
  std::optional<OSPlatform> system_;
  std::vector<std::string> questions_;
  std::vector<Start> starts_;
  std::vector<std::exception_ptr> failures_;
};

const std::string kUrl = "http://localhost:5000/?t=638713296000000000";

std::exception_ptr DirectStartError() {
  return std::make_exception_ptr(Core::Win32Exception(2, "No such file or directory"));
}

TEST(OpenBrowser, FallsBackByTheFirstSystemThatAnswers) {
  // Each row gives the questions up to the first system that matches, and the one fallback start.
  // On Windows the URL goes into a cmd command line, where "&" is special, so each one gets a
  // caret and "a=1&b" becomes "a=1^&b". The other two openers receive the URL unchanged.
  const struct Row {
    const char* name;
    std::optional<OSPlatform> system;
    std::string url;
    std::vector<std::string> questions;
    std::optional<Start> fallback;
  } rows[] = {
      {"Windows", OSPlatform::Windows, kUrl, {"Windows"}, Start{"cmd", "/c start " + kUrl, true}},
      {"Linux", OSPlatform::Linux, kUrl, {"Windows", "Linux"}, Start{"xdg-open", kUrl, false}},
      {"macOS", OSPlatform::OSX, kUrl, {"Windows", "Linux", "OSX"}, Start{"open", kUrl, false}},
      {"Windows escapes each ampersand",
       OSPlatform::Windows,
       "http://x/?a=1&b=^&c",
       {"Windows"},
       Start{"cmd", "/c start http://x/?a=1^&b=^^&c", true}},
      {"Linux keeps the ampersands",
       OSPlatform::Linux,
       "http://x/?a=1&b=^&c",
       {"Windows", "Linux"},
       Start{"xdg-open", "http://x/?a=1&b=^&c", false}},
      {"macOS keeps the ampersands",
       OSPlatform::OSX,
       "http://x/?a&b",
       {"Windows", "Linux", "OSX"},
       Start{"open", "http://x/?a&b", false}},
      {"Windows, empty url", OSPlatform::Windows, "", {"Windows"}, Start{"cmd", "/c start ", true}},
      {"Linux, empty url", OSPlatform::Linux, "", {"Windows", "Linux"}, Start{"xdg-open", "", false}},
      {"macOS, empty url", OSPlatform::OSX, "", {"Windows", "Linux", "OSX"}, Start{"open", "", false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSystem fake(row.system);
    fake.FailStart(0, DirectStartError());
    EXPECT_NO_THROW(fake.Open(row.url));
    EXPECT_EQ(fake.Questions(), row.questions);
    // The direct start has the URL as its file name, no arguments and no window flag. Every row
    // must carry a fallback, as it is dereferenced here.
    const std::vector<Start> expected{{row.url, "", false}, *row.fallback};
    EXPECT_EQ(fake.Starts(), expected);
  }
}

TEST(OpenBrowser, AnyFailureOfTheDirectStartLeadsToTheFallback) {
  // The int row makes sure that the fallback does not depend on the error deriving from
  // std::exception.
  const struct Row {
    const char* name;
    std::exception_ptr error;
  } rows[] = {
      {"system error", DirectStartError()},
      {"missing file name", std::make_exception_ptr(Core::InvalidOperationException("no file name"))},
      {"standard error", std::make_exception_ptr(std::runtime_error("other"))},
      {"not an error type at all", std::make_exception_ptr(42)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSystem fake(OSPlatform::Linux);
    fake.FailStart(0, row.error);
    EXPECT_NO_THROW(fake.Open(kUrl));
    // An ASSERT, since the next line reads element 1 and must not run when there is no second
    // start.
    ASSERT_EQ(fake.Starts().size(), 2u);
    EXPECT_EQ(fake.Starts()[1].fileName, "xdg-open");
  }
}

TEST(OpenBrowser, ASuccessfulDirectStartIsAllThatHappens) {
  FakeSystem fake(OSPlatform::Windows);
  EXPECT_NO_THROW(fake.Open("/usr/bin/some-program"));
  // No question at all: the system is asked about only after the direct start has failed. The null
  // process returned by the fake does not count as a failure.
  EXPECT_TRUE(fake.Questions().empty());
  EXPECT_EQ(fake.Starts(), (std::vector<Start>{{"/usr/bin/some-program", "", false}}));
}

TEST(OpenBrowser, AnOtherSystemRaisesTheVeryErrorOfTheDirectStart) {
  const std::exception_ptr errors[] = {DirectStartError(), std::make_exception_ptr(42)};
  for (const std::exception_ptr& error : errors) {
    FakeSystem fake(std::nullopt);
    fake.FailStart(0, error);
    const std::exception_ptr raised = fake.OpenAndCatch(kUrl);
    // Compares the exception pointers, not types or messages, so a new error with the same text
    // would not pass.
    EXPECT_EQ(raised, error) << "not the same error object";
    EXPECT_EQ(fake.Questions(), (std::vector<std::string>{"Windows", "Linux", "OSX"}));
    // Only the direct start was made: with no matching system there is no opener to try.
    EXPECT_EQ(fake.Starts().size(), 1u);
  }
}

TEST(OpenBrowser, AFailedFallbackRaisesItsOwnErrorAndTriesNothingElse) {
  const std::optional<OSPlatform> systems[] = {OSPlatform::Windows, OSPlatform::Linux, OSPlatform::OSX};
  for (const auto& system : systems) {
    SCOPED_TRACE(Name(*system));
    FakeSystem fake(system);
    // A separate error object from the one queued for the direct start, so the check below tells
    // which of the two came out.
    const std::exception_ptr fallbackError = std::make_exception_ptr(Core::Win32Exception(2, "the opener is missing"));
    fake.FailStart(0, DirectStartError());
    fake.FailStart(1, fallbackError);
    const std::exception_ptr raised = fake.OpenAndCatch(kUrl);
    EXPECT_EQ(raised, fallbackError);
    EXPECT_EQ(fake.Starts().size(), 2u);
  }
}

TEST(OpenBrowser, EveryCallStandsAlone) {
  FakeSystem fake(OSPlatform::Linux);
  // Indices run on across both calls: 0 and 2 are the direct starts, 1 and 3 the fallbacks. Were
  // the first failure remembered, the second call would skip its direct start and the list would
  // differ.
  fake.FailStart(0, DirectStartError());
  fake.FailStart(2, DirectStartError());
  fake.Open(kUrl);
  fake.Open(kUrl);
  EXPECT_EQ(
      fake.Starts(),
      (std::vector<Start>{{kUrl, "", false}, {"xdg-open", kUrl, false}, {kUrl, "", false}, {"xdg-open", kUrl, false}}));
}

#if defined(__linux__)
TEST(OpenBrowser, WithoutAnOpenerTheErrorOfItsStartLeaves) {
  Testing::TempFolder emptyFolder;
  // Without a folder path, PATH would not point to an empty folder and the test would prove
  // nothing.
  ASSERT_FALSE(emptyFolder.Path().empty());
  Testing::ScopedEnvironmentVariable path("PATH", emptyFolder.Path());
  EXPECT_THROW(BrowserUtil::OpenBrowser(kUrl), Core::Win32Exception);
}
#endif

TEST(EscapeAmpersands, EachAmpersandOnceNothingElse) {
  // Every ampersand gets one caret, whatever stands around it: "a&b&c" becomes "a^&b^&c", and "^&"
  // becomes "^^&" because a caret already present is not taken for an escape. Pipes, angle
  // brackets and quotes pass through unchanged.
  const struct Row {
    const char* url;
    const char* escaped;
  } rows[] = {
      {"", ""},
      {"http://localhost:5000/?t=638713296000000000", "http://localhost:5000/?t=638713296000000000"},
      {"&", "^&"},
      {"&&", "^&^&"},
      {"a&b&c", "a^&b^&c"},
      {"^&", "^^&"},
      {"^^", "^^"},
      {"a | b > c \"&\"", "a | b > c \"^&\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(Detail::EscapeAmpersands(row.url), row.escaped);
    // The full arguments are the fixed prefix plus the same escaped text, so an empty URL still
    // leaves "/c start " with its trailing space.
    EXPECT_EQ(Detail::CmdStartArguments(row.url), std::string("/c start ") + row.escaped);
  }
}

}  // namespace
}  // namespace Orvane::App
