// The common request path allocates nothing once the per-connection objects are warm: the
// parser keeps its vectors, the path and the response head are written into reused strings,
// and a connection takes its request state from its queue's pool.
// This binary's operator new counts while a test asks it to (testing/allocation_count.h).

#include <gtest/gtest.h>

#include <string>

#include "http/http_context.h"
#include "server/connection.h"
#include "server/connection_tracker.h"
#include "server/heartbeat.h"
#include "server/io_queue.h"
#include "server/memory_transport.h"
#include "server/request_parser.h"
#include "server/response_head.h"
#include "testing/allocation_count.h"

namespace Orvane::Server {
namespace {

using Testing::CountAllocations;

TEST(RequestAllocationTest, WarmRequestPathAllocatesNothing) {
  const KestrelServerLimits limits;
  RequestParser parser(limits);
  std::string path;
  std::string head;
  Http::HttpResponse response;
  const std::string request =
      "GET /static/caf%C3%A9/../site.css?v=1 HTTP/1.1\r\nHost: localhost:5000\r\nUser-Agent: test\r\n"
      "Accept: text/css,*/*;q=0.1\r\nAccept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n"
      "If-None-Match: \"abc\"\r\nCache-Control: max-age=0\r\n\r\n";
  // Takes one request from reset to finished head using only the captured objects. The first 40
  // bytes end after the "HT" of the version, so the parser must ask for more and then finish when
  // it is given the request again from its start.
  const auto serve = [&] {
    parser.Reset();
    if (parser.Parse(std::string_view(request).substr(0, 40)) != ParseResult::NeedMore ||
        parser.Parse(request) != ParseResult::Complete) {
      return false;
    }
    if (!DecodeRequestPath(parser.Head().RawPath, path)) {
      return false;
    }
    response.Reset();
    response.StatusCode = 200;
    response.Headers.Set("Content-Type", "text/css");
    response.Headers.Set("Content-Length", "1234");
    response.Headers.Set("ETag", "\"abc\"");
    head.clear();
    const RequestFacts facts{false, parser.Head().Http10, parser.Head().KeepAlive};
    ComposeResponseHead(head, response, facts, true, "Sat, 22 Dec 2018 10:15:00 GMT", true);
    return true;
  };
  ASSERT_TRUE(serve());  // warms the capacities
  EXPECT_EQ(path, "/static/site.css");
  EXPECT_NE(head.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  // Declared after the warming call, so only the three later rounds count. A passing ASSERT_TRUE
  // runs inside the window as well.
  const CountAllocations count;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(serve());
  }
  EXPECT_EQ(count.Count(), 0);
}

// A whole keep-alive connection (over the in-memory stream) between two requests and while it
// serves one: the wait, the read, the pipeline, the head and the write.
TEST(RequestAllocationTest, WarmConnectionAllocatesNothing) {
  const KestrelServerOptions options;
  const Http::RequestDelegate application = [](Http::HttpContext& context) { context.Response.StatusCode = 404; };
  const Heartbeat clock(std::chrono::seconds(1), {});
  ConnectionTracker tracker;
  const std::atomic<bool> stopping{false};
  const ConnectionServices services{&options, &application, &clock, &tracker, &stopping};
  IoQueue queue(4096, 65536);
  const auto peer = std::make_shared<MemoryPeer>();
  std::make_shared<Connection>(std::make_unique<MemoryTransport>(queue.Context(), peer), EndpointDescription{},
                               services, queue)
      ->Start();
  const std::string request = "GET /missing HTTP/1.1\r\nHost: localhost:5000\r\nAccept: */*\r\n\r\n";
  long counted = 0;
  const auto serve = [&](bool count) {
    peer->Send(request);  // the test's own side of the stream, not counted
    queue.Context().restart();
    const CountAllocations allocations;
    queue.Context().poll();
    if (count) {
      counted += allocations.Count();
    }
    return peer->TakeOutput();
  };
  serve(false);  // warms the pool, the strings and the event loop's handler memory
  const std::string first = serve(false);
  ASSERT_EQ(first.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0U);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(serve(true), first);
  }
  EXPECT_EQ(counted, 0);
  peer->EndInput();
  queue.Context().restart();
  queue.Context().poll();
}

}  // namespace
}  // namespace Orvane::Server
