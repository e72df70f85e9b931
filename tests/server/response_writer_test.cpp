#include "server/response_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"

namespace Orvane::Server {
namespace {

const RequestFacts kGet11{false, false, true};
const RequestFacts kHead11{true, false, true};
const RequestFacts kGet10{false, true, true};  // HTTP/1.0 that asked for keep-alive

std::string Text(const WriteBuffers& buffers) {
  std::string text;
  for (std::size_t i = 0; i < buffers.Count; ++i) {
    text.append(static_cast<const char*>(buffers.Buffers[i].data()), buffers.Buffers[i].size());
  }
  return text;
}

struct Played {
  std::string Wire;
  bool Completed = false;  // the body ended as framed; false: the source fell short
  bool KeepAlive = false;
  std::size_t Writes = 0;
};

// Lays out a whole response whose source yields `segments` and then ends, the way the
// connection writes it: the first segment with the head, then one write per read.
Played Play(const Http::HttpResponse& response, const RequestFacts& facts, const std::vector<std::string>& segments) {
  ResponseWriter writer;
  const bool hasBody = !segments.empty();
  std::size_t next = 0;
  const std::string first = hasBody && !facts.IsHead ? segments[next++] : std::string();
  writer.Begin(response, facts, hasBody, first.size(), "", false);
  Played played;
  played.Wire = Text(writer.First(reinterpret_cast<const std::byte*>(first.data())));
  played.Writes = 1;
  while (!writer.Ended()) {
    const std::string segment = next < segments.size() ? segments[next++] : std::string();
    WriteBuffers buffers;
    const ResponseWriter::Next step =
        writer.Following(reinterpret_cast<const std::byte*>(segment.data()), segment.size(), buffers);
    if (step == ResponseWriter::Next::TooShort) {
      played.KeepAlive = writer.KeepAlive();
      return played;
    }
    if (step == ResponseWriter::Next::Write) {
      played.Wire += Text(buffers);
      ++played.Writes;
    }
  }
  played.Completed = true;
  played.KeepAlive = writer.KeepAlive();
  return played;
}

TEST(ResponseWriterTest, FramesEachKindOfResponse) {
  const struct Row {
    const char* Name;
    int Status;
    RequestFacts Facts;
    std::optional<std::int64_t> Length;
    std::vector<std::string> Segments;
    std::string Wire;
    bool Completed;
    bool KeepAlive;
    std::size_t Writes;
  } rows[] = {
      // clang-format off
      {"known length in one segment", 200, kGet11, 5, {"hello"},
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, true, 1},
      {"known length over segments", 200, kGet11, 6, {"abc", "def"},
       "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef", true, true, 2},
      {"no length: chunked", 200, kGet11, std::nullopt, {"hello", "!"},
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1\r\n!\r\n0\r\n\r\n", true, true, 3},
      {"chunk size in hex", 200, kGet11, std::nullopt, {std::string(26, 'z')},
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", true,
       true, 2},
      {"no length on HTTP/1.0: until the close", 200, kGet10, std::nullopt, {"hello", "!"},
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello!", true, false, 2},
      {"known length on HTTP/1.0", 200, kGet10, 2, {"hi"},
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nhi", true, true, 1},
      {"HEAD announces the length, sends no body", 200, kHead11, 5, {"hello"},
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", true, true, 1},
      {"204 sends no body", 204, kGet11, std::nullopt, {"ignored"}, "HTTP/1.1 204 No Content\r\n\r\n", true, true, 1},
      {"304 sends no body", 304, kGet11, 5, {"hello"}, "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n",
       true, true, 1},
      {"empty body", 200, kGet11, std::nullopt, {""}, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, true, 1},
      {"no body source", 404, kGet11, std::nullopt, {}, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true,
       true, 1},
      {"longer than announced: cut, then closed", 200, kGet11, 4, {"abc", "defgh"},
       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", true, false, 2},
      {"longer in the first segment", 200, kGet11, 2, {"abcdef"},
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab", true, false, 1},
      {"shorter than announced: cannot complete", 200, kGet11, 10, {"abc"},
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, true, 1},
      // clang-format on
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Http::HttpResponse response;
    response.StatusCode = row.Status;
    response.ContentLength = row.Length;
    const Played played = Play(response, row.Facts, row.Segments);
    EXPECT_EQ(played.Wire, row.Wire);
    EXPECT_EQ(played.Completed, row.Completed);
    EXPECT_EQ(played.KeepAlive, row.KeepAlive);
    EXPECT_EQ(played.Writes, row.Writes);
  }
}

// Until the head is out, a response that cannot be sent as composed can still become a 500:
// nothing is laid out, and the writer takes the next response.
TEST(ResponseWriterTest, RefusesWhatCannotBeSentAndTakesTheNextResponse) {
  const struct {
    const char* Name;
    std::optional<std::int64_t> Length;
    std::size_t FirstSegment;
    const char* Header;
  } rows[] = {
      {"announced length, empty body", 10, 0, nullptr},
      {"negative length", -1, 3, nullptr},
      {"header that would split the response", std::nullopt, 3, "a\r\nb"},
  };
  ResponseWriter writer;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Http::HttpResponse response;
    response.ContentLength = row.Length;
    if (row.Header != nullptr) {
      response.Headers.Set("X-Bad", row.Header);
    }
    EXPECT_THROW(writer.Begin(response, kGet11, true, row.FirstSegment, "", false), Core::InvalidOperationException);
    Http::HttpResponse error;
    error.StatusCode = 500;
    writer.Begin(error, kGet11, false, 0, "", false);
    EXPECT_EQ(Text(writer.First(nullptr)), "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(writer.Ended());
  }
}

}  // namespace
}  // namespace Orvane::Server
