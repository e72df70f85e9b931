/*
 * Checks that an abort signal reaches only the request it belongs to. A context is reused across
 * requests: `Reset` separates one from the next, and tokens obtained before it are cut off from
 * later aborts.
 */
#include "http/http_context.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace Orvane::Http {
namespace {

TEST(HttpContextTest, RequestAbortedBelongsToOneRequest) {
  HttpContext context;
  int raised = 0;
  context.RequestAborted().Register([&] { ++raised; });
  EXPECT_TRUE(context.RaiseAborted().empty());
  EXPECT_EQ(raised, 1);
  // Asked for after the abort: already raised.
  EXPECT_TRUE(context.RequestAborted().IsCancellationRequested());

  // The next request starts unraised, and the old registrations never see its abort.
  context.Reset();
  const Core::CancellationToken next = context.RequestAborted();
  EXPECT_FALSE(next.IsCancellationRequested());
  // This second abort raises `next`, while `raised` stays at 1 because its callback was registered
  // before the reset.
  context.RaiseAborted();
  EXPECT_TRUE(next.IsCancellationRequested());
  EXPECT_EQ(raised, 1);
}

TEST(HttpContextTest, ATokenOfAFinishedRequestIsNeverRaised) {
  HttpContext context;
  const Core::CancellationToken first = context.RequestAborted();
  context.Reset();
  // Asking again gives the new request its own token, so the abort below has something to raise
  // other than `first`.
  context.RequestAborted();
  context.RaiseAborted();
  EXPECT_FALSE(first.IsCancellationRequested());
}

TEST(HttpContextTest, FailingAbortCallbacksAreHandedBack) {
  HttpContext context;
  context.RequestAborted().Register([] { throw std::runtime_error("callback"); });
  // The exception is collected into the returned list instead of escaping from `RaiseAborted`.
  EXPECT_EQ(context.RaiseAborted().size(), 1U);
}

}  // namespace
}  // namespace Orvane::Http
