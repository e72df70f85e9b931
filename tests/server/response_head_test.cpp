/*
 * Checks the exact bytes ComposeResponseHead appends for a status, a set of headers and the facts
 * of the request, together with the framing, keep-alive and length it reports back. The expected
 * texts fix an order: the response's own fields as added, then the framing field, Connection,
 * Server and Date, the last four only where needed. The reported framing has to match the written
 * fields, as it tells how the body must be sent. Input that would break the head has to throw and
 * leave the output untouched.
 */
#include "server/response_head.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace Orvane::Server {
namespace {

// The date is passed in rather than read from a clock, which lets the tests compare whole heads
// byte by byte.
constexpr std::string_view kDate = "Sat, 22 Dec 2018 10:15:00 GMT";

// Pairs a response and its request with the full text and the result. HasBody only says that a
// body is on offer; HEAD, 204 and an explicit length of 0 still end in BodyFraming::None.
struct Row {
  const char* Name;
  int Status;
  std::vector<std::pair<std::string, std::string>> Headers;
  RequestFacts Request;
  bool HasBody;
  std::string Expected;
  BodyFraming Framing;
  bool KeepAlive;
  std::int64_t ContentLength;
};

// The three flags are positional: HEAD request, HTTP/1.0, and whether the request lets the
// connection stay open. The last is a ceiling: a response can close a connection that might stay
// open, but its own "keep-alive" is replaced by "close" if the request ruled that out.
const RequestFacts kGet11{false, false, true};
const RequestFacts kGet11Close{false, false, false};
const RequestFacts kHead11{true, false, true};
const RequestFacts kGet10{false, true, false};
const RequestFacts kGet10KeepAlive{false, true, true};

TEST(ResponseHeadTest, Table) {
  // Server and Date close every head unless the response sets its own, in which case those stand
  // where they were added and this tail is missing.
  const std::string tail = "Server: Kestrel\r\nDate: Sat, 22 Dec 2018 10:15:00 GMT\r\n\r\n";
  // A body of known length gets Content-Length. One of unknown length is chunked on 1.1, while on
  // 1.0, which has no chunked coding, it runs until the connection closes, even if the request
  // asked for keep-alive. Without a body a zero length is written, except for HEAD and for 100,
  // 204, 205 and 304. A coding of the response's own removes Content-Length on 1.1; on 1.0 the
  // chunked coding is removed and the length kept. The status line always has HTTP/1.1, and keeps
  // the blank after the code when there is no phrase, as 299 shows.
  const Row rows[] = {
      {"404 without body",
       404,
       {},
       kGet11,
       false,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n" + tail,
       BodyFraming::None,
       true,
       0},
      {"200 with length",
       200,
       {{"Content-Length", "5"}, {"Content-Type", "text/plain"}},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n" + tail,
       BodyFraming::ContentLength,
       true,
       5},
      {"200 body of unknown length",
       200,
       {},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + tail,
       BodyFraming::Chunked,
       true,
       -1},
      {"200 unknown length on 1.0 closes",
       200,
       {},
       kGet10KeepAlive,
       true,
       "HTTP/1.1 200 OK\r\nConnection: close\r\n" + tail,
       BodyFraming::UntilClose,
       false,
       -1},
      {"1.0 without keep-alive",
       404,
       {},
       kGet10,
       false,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n" + tail,
       BodyFraming::None,
       false,
       0},
      {"1.0 with keep-alive",
       200,
       {{"Content-Length", "2"}},
       kGet10KeepAlive,
       true,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n" + tail,
       BodyFraming::ContentLength,
       true,
       2},
      {"request asked to close",
       200,
       {{"Content-Length", "2"}},
       kGet11Close,
       true,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n" + tail,
       BodyFraming::ContentLength,
       false,
       2},
      {"response says close",
       200,
       {{"Connection", "close"}, {"Content-Length", "2"}},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n" + tail,
       BodyFraming::ContentLength,
       false,
       2},
      {"response keep-alive cannot keep a closing connection",
       200,
       {{"Connection", "keep-alive"}},
       kGet11Close,
       false,
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n" + tail,
       BodyFraming::None,
       false,
       0},
      {"head keeps its length",
       200,
       {{"Content-Length", "1234"}},
       kHead11,
       false,
       "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n" + tail,
       BodyFraming::None,
       true,
       1234},
      {"head without length adds none",
       200,
       {},
       kHead11,
       true,
       "HTTP/1.1 200 OK\r\n" + tail,
       BodyFraming::None,
       true,
       -1},
      {"304 adds no length",
       304,
       {{"ETag", "\"x\""}},
       kGet11,
       false,
       "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n" + tail,
       BodyFraming::None,
       true,
       -1},
      {"204 adds no length", 204, {}, kGet11, true, "HTTP/1.1 204 No Content\r\n" + tail, BodyFraming::None, true, -1},
      {"205 adds no length",
       205,
       {},
       kGet11,
       false,
       "HTTP/1.1 205 Reset Content\r\n" + tail,
       BodyFraming::None,
       true,
       -1},
      {"100 adds no length", 100, {}, kGet11, false, "HTTP/1.1 100 Continue\r\n" + tail, BodyFraming::None, true, -1},
      {"206 range",
       206,
       {{"Content-Range", "bytes 0-1/10"}, {"Content-Length", "2"}},
       kGet11,
       true,
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/10\r\nContent-Length: 2\r\n" + tail,
       BodyFraming::ContentLength,
       true,
       2},
      {"explicit zero length",
       200,
       {{"Content-Length", "0"}},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n" + tail,
       BodyFraming::None,
       true,
       0},
      {"own chunked",
       200,
       {{"Transfer-Encoding", "chunked"}},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + tail,
       BodyFraming::Chunked,
       true,
       -1},
      {"own chunked dropped for 1.0",
       200,
       {{"Transfer-Encoding", "chunked"}},
       kGet10KeepAlive,
       true,
       "HTTP/1.1 200 OK\r\nConnection: close\r\n" + tail,
       BodyFraming::UntilClose,
       false,
       -1},
      {"coding overrides length",
       200,
       {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + tail,
       BodyFraming::Chunked,
       true,
       -1},
      {"length kept for 1.0 without the coding",
       200,
       {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}},
       kGet10KeepAlive,
       true,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n" + tail,
       BodyFraming::ContentLength,
       true,
       5},
      {"own gzip coding closes",
       200,
       {{"Transfer-Encoding", "gzip"}},
       kGet11,
       true,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n" + tail,
       BodyFraming::UntilClose,
       false,
       -1},
      {"own server and date",
       200,
       {{"Server", "Other"}, {"Date", "Mon, 01 Jan 2018 00:00:00 GMT"}},
       kGet11,
       false,
       "HTTP/1.1 200 OK\r\nServer: Other\r\nDate: Mon, 01 Jan 2018 00:00:00 GMT\r\nContent-Length: 0\r\n\r\n",
       BodyFraming::None,
       true,
       0},
      {"redirect",
       301,
       {{"Location", "/dir/"}},
       kGet11,
       false,
       "HTTP/1.1 301 Moved Permanently\r\nLocation: /dir/\r\nContent-Length: 0\r\n" + tail,
       BodyFraming::None,
       true,
       0},
      {"error status",
       500,
       {},
       kGet11Close,
       false,
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n" + tail,
       BodyFraming::None,
       false,
       0},
      {"status without phrase",
       299,
       {},
       kGet11,
       false,
       "HTTP/1.1 299 \r\nContent-Length: 0\r\n" + tail,
       BodyFraming::None,
       true,
       0},
      {"tab in value",
       200,
       {{"X-T", "a\tb"}},
       kGet11,
       false,
       "HTTP/1.1 200 OK\r\nX-T: a\tb\r\nContent-Length: 0\r\n" + tail,
       BodyFraming::None,
       true,
       0},
  };
  std::string out;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new response for each row, so that no header of the previous one is carried along.
    Http::HttpResponse response;
    response.StatusCode = row.Status;
    for (const auto& [name, value] : row.Headers) {
      response.Headers.Add(name, value);
    }
    // The function appends, so without this the heads of earlier rows would stay in front.
    out.clear();
    const ResponseHeadResult result = ComposeResponseHead(out, response, row.Request, row.HasBody, kDate, true);
    EXPECT_EQ(out, row.Expected);
    EXPECT_EQ(result.Framing, row.Framing);
    EXPECT_EQ(result.KeepAlive, row.KeepAlive);
    // -1 means that no length is known or stated, as with chunked bodies or a 304. For HEAD the
    // stated length, such as 1234, is reported although the framing is None.
    EXPECT_EQ(result.ContentLength, row.ContentLength);
  }
}

// The typed length frames the body and is written where the server's own framing fields go;
// it stands in for a "Content-Length" field that a stage set as text.
TEST(ResponseHeadTest, TypedLength) {
  // The status stays at its default of 200 and a body is always on offer, so the rows differ only
  // in length, headers and request. A text field of "3" next to a typed 7 disappears, and one
  // Content-Length of 7 is written after the other fields; two differing lengths would leave the
  // client unsure where the body ends.
  const std::string tail = "Server: Kestrel\r\nDate: Sat, 22 Dec 2018 10:15:00 GMT\r\n\r\n";
  const struct {
    const char* Name;
    std::int64_t Length;
    std::vector<std::pair<std::string, std::string>> Headers;
    RequestFacts Request;
    std::string Expected;
    BodyFraming Framing;
    std::int64_t ContentLength;
  } rows[] = {
      {"frames the body",
       5,
       {{"Content-Type", "text/plain"}},
       kGet11,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n" + tail,
       BodyFraming::ContentLength,
       5},
      {"zero: no body", 0, {}, kGet11, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n" + tail, BodyFraming::None, 0},
      {"overrides the text field",
       7,
       {{"Content-Length", "3"}},
       kGet11,
       "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + tail,
       BodyFraming::ContentLength,
       7},
      {"head keeps it",
       1234,
       {},
       kHead11,
       "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n" + tail,
       BodyFraming::None,
       1234},
      {"a coding overrides it",
       5,
       {{"Transfer-Encoding", "chunked"}},
       kGet11,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + tail,
       BodyFraming::Chunked,
       -1},
      {"kept for 1.0 without the coding",
       5,
       {{"Transfer-Encoding", "chunked"}},
       kGet10KeepAlive,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n" + tail,
       BodyFraming::ContentLength,
       5},
      {"large",
       30'000'000'000,
       {},
       kGet11,
       "HTTP/1.1 200 OK\r\nContent-Length: 30000000000\r\n" + tail,
       BodyFraming::ContentLength,
       30'000'000'000},
  };
  std::string out;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Http::HttpResponse response;
    // The length is set before the headers are added, and the text field must still not win. The
    // row with 30000000000 needs more than 32 bits, so a narrower type on the way would change the
    // digits.
    response.ContentLength = row.Length;
    for (const auto& [name, value] : row.Headers) {
      response.Headers.Add(name, value);
    }
    out.clear();
    const ResponseHeadResult result = ComposeResponseHead(out, response, row.Request, true, kDate, true);
    EXPECT_EQ(out, row.Expected);
    EXPECT_EQ(result.Framing, row.Framing);
    EXPECT_EQ(result.ContentLength, row.ContentLength);
  }
  Http::HttpResponse negative;
  // -1 is legal in the result, where it means no length, but not as a typed length on the
  // response: it has to throw instead of being read as "unset".
  negative.ContentLength = -1;
  EXPECT_THROW(ComposeResponseHead(out, negative, kGet11, true, kDate, true), Core::InvalidOperationException);
}

TEST(ResponseHeadTest, ServerHeaderCanBeLeftOut) {
  Http::HttpResponse response;
  response.StatusCode = 404;
  std::string out;
  // The last argument switches the Server field alone; Date is still written.
  ComposeResponseHead(out, response, kGet11, false, kDate, false);
  EXPECT_EQ(out, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nDate: Sat, 22 Dec 2018 10:15:00 GMT\r\n\r\n");
}

TEST(ResponseHeadTest, AppendsToWhatIsThere) {
  Http::HttpResponse response;
  std::string out = "previous";
  ComposeResponseHead(out, response, kGet11, false, kDate, true);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: the earlier text is intact and the head follows directly.
  EXPECT_EQ(out.rfind("previousHTTP/1.1 200 OK\r\n", 0), 0u);
}

// A CR or LF in a value would end the field early and let the rest pass as another header, so
// "/a\r\nSet-Cookie: x=1" has to be refused, not written or trimmed. The same goes for NUL, DEL
// and bytes above ASCII in values, for names that are empty or hold a blank or colon, and for a
// Content-Length that is no plain number.
TEST(ResponseHeadTest, RefusesWhatWouldSplitTheResponse) {
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"Location", "/a\r\nSet-Cookie: x=1"},
      {"Location", "/a\nb"},
      {"Location", "/a\rb"},
      {"X", std::string("a\0b", 3)},
      {"X", "a\x7f"},
      {"X", "caf\xc3\xa9"},
      {"Bad Name", "v"},
      {"Bad:Name", "v"},
      {"", "v"},
      {"Content-Length", "abc"},
      {"Content-Length", "-1"},
  };
  for (const auto& [name, value] : bad) {
    SCOPED_TRACE(name + "=" + value);
    Http::HttpResponse response;
    response.Headers.Add(name, value);
    // Begins with text in place to show that a throw leaves the output as it was, with no
    // half-written head behind; a caller can go on using the same buffer.
    std::string out = "kept";
    EXPECT_THROW(ComposeResponseHead(out, response, kGet11, true, kDate, true), Core::InvalidOperationException);
    EXPECT_EQ(out, "kept");
  }
  Http::HttpResponse response;
  // A status code has three digits in the status line, so 1000 cannot be written and must throw.
  response.StatusCode = 1000;
  std::string out;
  EXPECT_THROW(ComposeResponseHead(out, response, kGet11, false, kDate, true), Core::InvalidOperationException);
}

}  // namespace
}  // namespace Orvane::Server
