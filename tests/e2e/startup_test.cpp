// Start-up failures and the started notification, seen through a small test host.

#include <signal.h>

#include "e2e.h"

namespace Orvane::Testing {
namespace {

// Runs the test host in a folder of its own, with ORVANE_TEST_STARTUP naming the behaviour wanted.
// process comes last so that it is destroyed first, before the folder the program runs in. port is
// set before the constructor body, which puts it into both the address and ORVANE_TEST_PORT.
struct Host {
  TempFolder folder;
  int port = FreePort();
  std::unique_ptr<ChildProcess> process;

  Host(const std::string& startup, Environment extra = {}) {
    Environment env = WithUrls("http://127.0.0.1:" + std::to_string(port));
    env["ORVANE_TEST_STARTUP"] = startup;
    env["ORVANE_TEST_PORT"] = std::to_string(port);
    // Names set above win over the same names in extra, because insert does not overwrite.
    env.insert(extra.begin(), extra.end());
    process = StartTarget(ORVANE_TEST_HOST, {}, env, folder.Path());
  }
  ChildProcess* operator->() { return process.get(); }
  std::string Get() { return Exchange("127.0.0.1", port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"); }
};

// The error page test relies on the angle brackets and the ampersand to tell raw text from escaped
// text.
const std::string kConfigureError = "Orvane.Core.InvalidOperationException: Configure failed <on purpose> & loudly.";

TEST(Startup, AFailingConfigureIsReportedThenEndsTheProgram) {
  Host host("configure-throws");
  const auto code = host->WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  // The same error shows twice: as a startup report on standard output and as the fatal line on
  // standard error.
  EXPECT_EQ(host->Output(), "Application startup exception: " + kConfigureError + "\r\n");
  EXPECT_EQ(host->Errors(), "Unhandled Exception: " + kConfigureError + "\r\n");
  EXPECT_EQ(host.Get(), "connect failed");
}

TEST(Startup, SuppressedStatusMessagesKeepOnlyTheFatalLine) {
  Host host("configure-throws", {{"ASPNETCORE_SUPPRESSSTATUSMESSAGES", "true"}});
  ASSERT_TRUE(host->WaitForExit().has_value());
  EXPECT_EQ(host->Output(), "");
  EXPECT_EQ(host->Errors(), "Unhandled Exception: " + kConfigureError + "\r\n");
}

TEST(Startup, AMissingConfigureFailsTheBuild) {
  // The name ConfigureProduction in the error carries the environment, which is Production here as
  // the test sets no other.
  Host host("no-configure");
  ASSERT_TRUE(host->WaitForExit().has_value());
  // Unlike a Configure that throws, a missing one leaves no startup report on standard output.
  EXPECT_EQ(host->Output(), "");
  EXPECT_EQ(host->Errors(),
            "Unhandled Exception: Orvane.Core.InvalidOperationException: A public method named "
            "'ConfigureProduction' or 'Configure' could not be found in the 'Orvane.Tests.EmptyStartup' type.\r\n");
}

TEST(Startup, CapturedErrorsAreServedAsAnErrorPage) {
  struct Row {
    const char* name;
    Environment extra;
    bool details;
  };
  // Capturing alone gives a page without details; the Development environment, here in lower case,
  // or the detailed errors setting adds them.
  const Row rows[] = {
      {"no details", {{"ASPNETCORE_CAPTURESTARTUPERRORS", "true"}}, false},
      {"Development", {{"ASPNETCORE_CAPTURESTARTUPERRORS", "1"}, {"ASPNETCORE_ENVIRONMENT", "development"}}, true},
      {"detailedErrors", {{"ASPNETCORE_CAPTURESTARTUPERRORS", "true"}, {"ASPNETCORE_DETAILEDERRORS", "true"}}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Host host("configure-throws", row.extra);
    // Although Configure throws, the captured error lets the start go on to its last line and the
    // server keeps running.
    ASSERT_TRUE(host->WaitForOutput(kStartedLine)) << host->Output() << host->Errors();
    // The callback registered before Configure failed still runs, before the status lines.
    EXPECT_EQ(host->Output().rfind("Application startup exception: " + kConfigureError +
                                       "\r\nstarted callback ran\r\nHosting environment: ",
                                   0),
              0u)
        << host->Output();
    const std::string answer = host.Get();
    EXPECT_EQ(answer.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<html"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("<on purpose>"), std::string::npos) << "texts are escaped";
    // The escaped message must be there exactly when details are on, so a row without details also
    // fails if the page shows it.
    EXPECT_EQ(answer.find("&lt;on purpose&gt; &amp; loudly") != std::string::npos, row.details) << answer;
    host->Signal(SIGINT);
    EXPECT_EQ(host->WaitForExit(), 0);
    EXPECT_EQ(host->Errors(), "");
  }
}

TEST(Startup, StartedCallbacksRunOnceTheServerListensAndBeforeTheStatusLines) {
  Host host("callback-throws");
  ASSERT_TRUE(host->WaitForOutput(kStartedLine)) << host->Output() << host->Errors();
  // The failing callback is swallowed without a word; the other still runs.
  EXPECT_EQ(host->Output().rfind("started callback: listening\r\nHosting environment: Production\r\n", 0), 0u)
      << host->Output();
  // A callback that throws does not keep the server from answering.
  EXPECT_EQ(host.Get().rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  host->Signal(SIGINT);
  EXPECT_EQ(host->WaitForExit(), 0);
  EXPECT_EQ(host->Errors(), "");
}

TEST(Startup, CtrlCDuringTheStartedCallbacksStopsRightAfterTheStatusLines) {
  Host host("slow-callback");
  // The callback's own first line shows that it is running, so the signal is sent while the
  // started callbacks are still under way.
  ASSERT_TRUE(host->WaitForOutput("slow callback begins\r\n")) << host->Output() << host->Errors();
  host->Signal(SIGINT);
  EXPECT_EQ(host->WaitForExit(), 0);
  // Comparing the whole output fixes the order: the shutdown line comes while the callback is
  // still busy, and the status lines follow it in full before the program ends.
  EXPECT_EQ(host->Output(),
            "slow callback begins\r\nApplication is shutting down...\r\nHosting environment: Production\r\n"
            "Content root path: " +
                TargetPath(host.folder.Path()) + "\r\nNow listening on: http://127.0.0.1:" + std::to_string(host.port) +
                "\r\n" + kStartedLine);
  EXPECT_EQ(host->Errors(), "");
}

}  // namespace
}  // namespace Orvane::Testing
