// Host settings from the environment as the console shows them, on free ports.

#include <signal.h>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// Wine passes no Linux variable whose name holds ":" or "." on to a Windows program, although
// Windows itself allows such names: those cases cannot be set up for the Windows build here.
bool UnreachableUnderWine(const Environment& extra) {
  if (!kTargetIsWindows) {
    return false;
  }
  for (const auto& [name, value] : extra) {
    // Names count, values do not: Hosting:Environment is held back, ASPNET_ENV is not.
    if (name.find_first_of(":.") != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string Port(int port) { return std::to_string(port); }

// Starts, waits for the started line, stops with Ctrl+C and returns standard output.
std::string RunAndStop(const Environment& env) {
  Orvane app(env);
  // EXPECT and not ASSERT, which needs a function that returns void. After a failure the run still
  // goes on to the signal and the wait.
  EXPECT_TRUE(app->WaitForOutput(kStartedLine)) << app->Output() << app->Errors();
  app->Signal(SIGINT);
  EXPECT_EQ(app->WaitForExit(), 0);
  EXPECT_EQ(app->Errors(), "");
  // Read after the exit, so it also holds what was written during the stop. Callers therefore look
  // for parts or a beginning, not for the whole.
  return app->Output();
}

TEST(Settings, UrlsGiveOneListeningLineEachInOrder) {
  const int a = FreePort();
  const int b = FreePort();
  // The empty entries between and after the semicolons are skipped, and the scheme and host come
  // out in lower case.
  const std::string out = RunAndStop(WithUrls("HTTP://LOCALHOST:" + Port(a) + ";;http://127.0.0.1:" + Port(b) + ";"));
  // One search for both lines and the start of the next ties down their order and rules out a
  // third address before the started line.
  EXPECT_NE(out.find("Now listening on: http://localhost:" + Port(a) +
                     "\r\nNow listening on: http://127.0.0.1:" + Port(b) + "\r\nApplication started."),
            std::string::npos)
      << out;
}

TEST(Settings, EnvironmentNameAndLegacyVariables) {
  struct Row {
    Environment extra;
    std::string environmentLine;
    std::string obsoleteLines;
  };
  const std::string hosting =
      "The environment variable 'Hosting:Environment' is obsolete and has been replaced with "
      "'ASPNETCORE_ENVIRONMENT'\r\n";
  const std::string legacyEnvironment =
      "The environment variable 'ASPNET_ENV' is obsolete and has been replaced with 'ASPNETCORE_ENVIRONMENT'\r\n";
  // The rows cover, in turn, a variable name in lower case, the two older names together
  // (Hosting:Environment wins and both are reported), the current name against an older one, and a
  // suppress value of yes, which suppresses nothing.
  const Row rows[] = {
      {{{"aspnetcore_environment", "Staging"}}, "Staging", ""},
      {{{"Hosting:Environment", "Development"}, {"ASPNET_ENV", "Staging"}}, "Development", hosting + legacyEnvironment},
      {{{"ASPNETCORE_ENVIRONMENT", "Production"}, {"ASPNET_ENV", "Staging"}}, "Production", legacyEnvironment},
      {{{"ASPNETCORE_SUPPRESSSTATUSMESSAGES", "yes"}, {"ASPNET_ENV", "Staging"}}, "Staging", legacyEnvironment},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.environmentLine + " " + row.obsoleteLines);
    if (UnreachableUnderWine(row.extra)) {
      continue;
    }
    Environment env = WithUrls("http://127.0.0.1:" + Port(FreePort()));
    // insert keeps a name that is already there, so a row can add variables but not replace those
    // set above.
    env.insert(row.extra.begin(), row.extra.end());
    const std::string out = RunAndStop(env);
    // The obsolete lines must come first of all; where a row has none, the output has to begin
    // with the hosting line itself.
    EXPECT_EQ(out.rfind(row.obsoleteLines + "Hosting environment: " + row.environmentLine + "\r\n", 0), 0u) << out;
  }
}

TEST(Settings, OlderServerUrlsVariableIsUsedAndReported) {
  if (UnreachableUnderWine({{"ASPNETCORE_SERVER.URLS", ""}})) {
    GTEST_SKIP() << "Wine does not pass a variable named ASPNETCORE_SERVER.URLS on";
  }
  const int port = FreePort();
  // Starts from BaseEnvironment and not WithUrls, so that the older variable is what names the
  // address.
  Environment env = BaseEnvironment();
  env["ASPNETCORE_SERVER.URLS"] = "http://127.0.0.1:" + Port(port);
  const std::string out = RunAndStop(env);
  EXPECT_EQ(out.rfind("The environment variable 'ASPNETCORE_SERVER.URLS' is obsolete and has been replaced with "
                      "'ASPNETCORE_URLS'\r\nHosting environment: Production\r\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("Now listening on: http://127.0.0.1:" + Port(port) + "\r\n"), std::string::npos) << out;
}

TEST(Settings, BadAddressesEndTheStartWithTheirError) {
  struct Row {
    std::string urls;
    std::string error;
  };
  const int p = FreePort();
  // A bad entry ends the whole start even when a good one stands before it, as in the first and
  // the last row. The first row also shows that the blank after the semicolon is not trimmed: it
  // is part of the address in the error.
  const Row rows[] = {
      {"http://localhost:" + Port(p) + "; http://localhost:9090",
       "Orvane.Core.InvalidOperationException: Unrecognized scheme in server address ' http://localhost:9090'. Only "
       "'http://' is supported."},
      {"localhost:8080", "Orvane.Core.FormatException: Invalid url: 'localhost:8080'"},
      {"http://localhost:8080/site",
       "Orvane.Core.InvalidOperationException: A path base can only be configured using "
       "IApplicationBuilder.UsePathBase()."},
      {"http://localhost:0",
       "Orvane.Core.InvalidOperationException: Dynamic port binding is not supported when binding to localhost. You "
       "must either bind to 127.0.0.1:0 or [::1]:0, or both."},
      // The program's home holds no development certificate.
      {"http://127.0.0.1:" + Port(p) + ";https://127.0.0.1:0",
       "Orvane.Core.InvalidOperationException: Unable to configure HTTPS endpoint. No server certificate was "
       "specified, and the default developer certificate could not be found or is out of date."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.urls);
    Orvane app(WithUrls(row.urls));
    const auto code = app->WaitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    // The addresses are refused before the first status line, so even the hosting line is absent.
    EXPECT_EQ(app->Output(), "");
    EXPECT_EQ(app->Errors(), "Unhandled Exception: " + row.error + "\r\n");
  }
}

TEST(Settings, PortZeroShowsTheChosenPort) {
  const std::string out = RunAndStop(WithUrls("http://127.0.0.1:0"));
  const auto at = out.find("Now listening on: http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << out;
  // With the line end in the search text this matches a shown port of exactly 0, the value that
  // was asked for.
  EXPECT_EQ(out.find("http://127.0.0.1:0\r\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace Orvane::Testing
