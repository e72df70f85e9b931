/*
 * Exercises a cancellation source from one thread and from many. Callbacks go in through the
 * source's token, and Cancel runs them and returns the errors they threw. The threaded tests join
 * their threads before reading the results, so the final counts are settled when they are checked.
 */
#include "core/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Orvane::Core {
namespace {

TEST(Cancellation, CallbacksRunOnceNewestFirstOnTheRaisingThread) {
  CancellationTokenSource source;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 3; ++i) {
    source.Token().Register([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  }
  std::thread raiser([&] { EXPECT_TRUE(source.Cancel().empty()); });
  // The id must be read before join, after which get_id gives the id of no thread.
  const auto raiserId = raiser.get_id();
  raiser.join();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
  for (const auto& id : threads) {
    EXPECT_EQ(id, raiserId);
  }
  EXPECT_TRUE(source.Cancel().empty());  // one-shot: nothing runs again
  EXPECT_EQ(order.size(), 3u);
}

TEST(Cancellation, RegistrationAfterTheRaiseRunsAtOnceOnTheRegisteringThread) {
  CancellationTokenSource source;
  source.Cancel();
  // Starts as the id of no thread, so a callback that was skipped would fail the comparison.
  std::thread::id ranOn;
  source.Token().Register([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Cancellation, FailingCallbacksAreCollectedAndDoNotStopTheOthers) {
  CancellationTokenSource source;
  int ran = 0;
  // Newest first means that "second" throws before either counter runs and "first" throws between
  // them, so both increments show that the raise went on after an error.
  source.Token().Register([&] { ++ran; });
  source.Token().Register([] { throw std::runtime_error("first"); });
  source.Token().Register([&] { ++ran; });
  source.Token().Register([] { throw std::runtime_error("second"); });
  const auto errors = source.Cancel();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(errors.size(), 2u);
}

TEST(Cancellation, RegistrationsMeetingTheRaiseRunExactlyOnce) {
  for (int round = 0; round < 200; ++round) {
    CancellationTokenSource source;
    constexpr int kThreads = 8;
    std::atomic<int> runs[kThreads] = {};
    std::atomic<bool> go{false};
    std::vector<std::thread> registrars;
    for (int t = 0; t < kThreads; ++t) {
      registrars.emplace_back([&, t] {
        // Registrars and raiser spin on one flag so that they start nearly together; 200 rounds
        // give the overlap many chances to fall differently.
        while (!go.load()) {
        }
        source.Token().Register([&runs, t] { runs[t].fetch_add(1); });
      });
    }
    std::thread raiser([&] {
      while (!go.load()) {
      }
      source.Cancel();
    });
    go.store(true);
    for (auto& r : registrars) {
      r.join();
    }
    raiser.join();
    for (int t = 0; t < kThreads; ++t) {
      // A registration is run either by the raise or at once by its own thread. A count of 0 would
      // mean it was lost between the two, a count of 2 that both ran it.
      ASSERT_EQ(runs[t].load(), 1) << "round " << round << " registrar " << t;
    }
  }
}

TEST(Cancellation, ClaimIsGrantedToExactlyOneOfManyThreads) {
  CancellationTokenSource source;
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      if (source.TryClaim()) {
        granted.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(granted.load(), 1);
}

TEST(Cancellation, AReleasedSourceIgnoresALaterRaise) {
  CancellationTokenSource source;
  bool ran = false;
  source.Token().Register([&] { ran = true; });
  source.Dispose();
  EXPECT_TRUE(source.Cancel().empty());
  EXPECT_FALSE(ran);
  // The claim is refused although no earlier TryClaim had taken it.
  EXPECT_FALSE(source.TryClaim());
}

}  // namespace
}  // namespace Orvane::Core
