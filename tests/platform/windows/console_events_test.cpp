// The console handler as the system calls it. Wine cannot produce Ctrl+Break at all, so the
// handler that SubscribeConsoleEvents installs is called here directly, the way the system
// calls it; Ctrl+C from the system is covered by the end-to-end tests (a SIGINT to the Wine
// process arrives as Ctrl+C).

#include "platform/console_events.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/windows/console_control.h"

namespace Orvane::Platform {
namespace {

struct Seen {
  int Event;
  std::thread::id Thread;
};

// One process, one subscription: the tests below run in this order in one process too.
TEST(ConsoleEventsTest, BeforeTheSubscriptionNothingIsHandled) {
  EXPECT_EQ(ConsoleControlHandler(CTRL_C_EVENT), FALSE);
  EXPECT_EQ(ConsoleControlHandler(CTRL_BREAK_EVENT), FALSE);
}

TEST(ConsoleEventsTest, CtrlCAndCtrlBreakReachTheHandlerOnTheCallingThreadOthersAreRefused) {
  static std::mutex lock;
  static std::vector<Seen> seen;
  SubscribeConsoleEvents([](int eventNumber) {
    std::lock_guard guard(lock);
    seen.push_back({eventNumber, std::this_thread::get_id()});
    return true;
  });
  // Installed once: a second subscription changes nothing.
  SubscribeConsoleEvents([](int) {
    ADD_FAILURE() << "the second handler was installed";
    return false;
  });

  struct Row {
    DWORD Event;
    BOOL Answer;
  };
  const Row rows[] = {
      {CTRL_BREAK_EVENT, TRUE},   {CTRL_C_EVENT, TRUE},         {CTRL_CLOSE_EVENT, FALSE},
      {CTRL_LOGOFF_EVENT, FALSE}, {CTRL_SHUTDOWN_EVENT, FALSE}, {7, FALSE},
  };
  std::vector<std::thread::id> callers;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Event);
    // The system calls the handler on a thread of its own for each event.
    std::thread caller([&row] { EXPECT_EQ(ConsoleControlHandler(row.Event), row.Answer); });
    callers.push_back(caller.get_id());
    caller.join();
  }
  std::lock_guard guard(lock);
  ASSERT_EQ(seen.size(), 2U) << "only Ctrl+C and Ctrl+Break reach the handler";
  EXPECT_EQ(seen[0].Event, kCtrlBreakEvent);
  EXPECT_EQ(seen[0].Thread, callers[0]);
  EXPECT_EQ(seen[1].Event, kCtrlCEvent);
  EXPECT_EQ(seen[1].Thread, callers[1]);
}

TEST(ConsoleEventsTest, AHandlerThatAnswersFalseLeavesTheEventToTheSystem) {
  SubscribeConsoleEvents([](int) { return false; });
  EXPECT_EQ(ConsoleControlHandler(CTRL_C_EVENT), FALSE);
}

}  // namespace
}  // namespace Orvane::Platform
