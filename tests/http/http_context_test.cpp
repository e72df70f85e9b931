/*
 * Checks header lookup on a request and the abort signal of a context that is reused for one
 * request after another. RequestAborted hands out the current request's token, RaiseAborted raises
 * it and returns what its callbacks threw, and Reset divides one request from the next.
 */
#include "http/http_context.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "http/header_names.h"

namespace Orvane::Http {
namespace {

// "range" and "RANGE" are one name with two values, kept in the order they were added. Get gives
// "" both for an empty If-None-Match and for an absent header, so Find or Contains is needed to
// tell them apart. The name asked for is not trimmed.
TEST(HttpContextTest, RequestHeadersByName) {
  RequestHeaders headers;
  headers.Add("range", "bytes=0-1");
  headers.Add("If-None-Match", "");
  headers.Add("RANGE", "bytes=5-");
  headers.Add("If-Match", "\"a\"");
  struct Row {
    std::string_view Name;
    std::optional<std::string_view> First;
    std::vector<std::string_view> All;
  };
  const Row rows[] = {
      {HeaderNames::Range, "bytes=0-1", {"bytes=0-1", "bytes=5-"}},
      {HeaderNames::IfNoneMatch, "", {""}},
      {"if-match", "\"a\"", {"\"a\""}},
      {HeaderNames::IfModifiedSince, std::nullopt, {}},
      {"If-Match ", std::nullopt, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(headers.Find(row.Name), row.First);
    EXPECT_EQ(headers.Get(row.Name), row.First.value_or(""));
    EXPECT_EQ(headers.Contains(row.Name), row.First.has_value());
    EXPECT_EQ(headers.Count(row.Name), row.All.size());
    std::vector<std::string_view> all;
    headers.ForEachValue(row.Name, [&](std::string_view value) { all.push_back(value); });
    EXPECT_EQ(all, row.All);
  }
}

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
  // Taken before the abort, to show that a token already handed out sees it.
  const Core::CancellationToken next = context.RequestAborted();
  EXPECT_FALSE(next.IsCancellationRequested());
  context.RaiseAborted();
  EXPECT_TRUE(next.IsCancellationRequested());
  EXPECT_EQ(raised, 1);
}

TEST(HttpContextTest, ATokenOfAFinishedRequestIsNeverRaised) {
  HttpContext context;
  const Core::CancellationToken first = context.RequestAborted();
  context.Reset();
  // Asking again gives the second request a token of its own, so the abort that follows has
  // something to raise other than the first.
  context.RequestAborted();
  context.RaiseAborted();
  EXPECT_FALSE(first.IsCancellationRequested());
}

TEST(HttpContextTest, FailingAbortCallbacksAreHandedBack) {
  HttpContext context;
  context.RequestAborted().Register([] { throw std::runtime_error("callback"); });
  // The callback's exception does not escape from RaiseAborted but comes back as one entry in its
  // result.
  EXPECT_EQ(context.RaiseAborted().size(), 1U);
}

}  // namespace
}  // namespace Orvane::Http
