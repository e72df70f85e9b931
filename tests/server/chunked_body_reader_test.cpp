/*
 * Feeds chunked request bodies to ChunkedBodyReader and checks the status, the error status, the
 * body bytes counted and the input consumed. Most inputs go through Grind, which has Feed deliver
 * the same bytes whole, cut in two at each position and one at a time, and demands an equal
 * Outcome each time; this shows that the reader keeps its place in the middle of a line, a number
 * or a chunk. The tests that need one reader to carry on from call to call use Consume directly.
 * There a Reset has to come between bodies, because Done and Error last until then.
 */
#include "server/chunked_body_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orvane::Server {
namespace {

using Status = ChunkedBodyReader::Status;

// Compared as a whole by the defaulted operator==, so a field added here joins the comparison
// between the ways of cutting. Consumed is the total over all calls, not that of the last one.
struct Outcome {
  Status Result = Status::NeedMore;
  int ErrorStatus = 0;
  std::int64_t BodyBytes = 0;
  std::size_t Consumed = 0;
  bool operator==(const Outcome&) const = default;
};

// Feeds the pieces in order, each starting where the last consumption stopped.
Outcome Feed(ChunkedBodyReader& reader, std::string_view input, const std::vector<std::size_t>& cuts) {
  // Grind runs one reader over the input many times; without the reset a run would start with the
  // Done or Error of the run before it.
  reader.Reset();
  Outcome o;
  std::size_t from = 0;
  std::size_t buffered = 0;
  for (std::size_t cut : cuts) {
    // A cut is the end offset of what has arrived, not a length, so cuts must not decrease. For
    // {3, 10} the first call gets bytes 0 to 2 and the second gets bytes 3 to 9.
    buffered = cut;
    std::size_t consumed = 0;
    o.Result = reader.Consume(input.substr(from, buffered - from), consumed);
    from += consumed;
    // The rest of the input is withheld after a final result, so Consumed stays at the point where
    // the reader stopped.
    if (o.Result != Status::NeedMore) {
      break;
    }
    // The caller never has to present bytes again: an unfinished size or line is remembered by the
    // reader itself.
    EXPECT_EQ(from, buffered) << "NeedMore consumes everything";
  }
  o.ErrorStatus = reader.ErrorStatus();
  o.BodyBytes = reader.BodyBytes();
  o.Consumed = from;
  return o;
}

KestrelServerLimits WithBodyLimit(std::int64_t max) {
  KestrelServerLimits limits;
  limits.MaxRequestBodySize = max;
  return limits;
}

// Returns the result of the uncut run, which callers check against their expectations; the other
// runs only have to equal it.
Outcome Grind(std::string_view input, const KestrelServerLimits& limits = {}) {
  ChunkedBodyReader reader(limits);
  const Outcome whole = Feed(reader, input, {input.size()});
  // Both ends are included on purpose. A split at 0 begins with an empty piece, and one at
  // input.size() ends an incomplete body with an empty piece; neither may change the outcome.
  for (std::size_t split = 0; split <= input.size(); ++split) {
    EXPECT_TRUE(Feed(reader, input, {split, input.size()}) == whole) << "split at " << split;
  }
  std::vector<std::size_t> bytes;
  for (std::size_t n = 1; n <= input.size(); ++n) {
    bytes.push_back(n);
  }
  EXPECT_TRUE(Feed(reader, input, bytes) == whole) << "byte by byte";
  return whole;
}

// For a 400, Consumed is the index of the first byte refused: in "5x" it is 1, the x. For NeedMore
// it is the whole input. BodyBytes counts chunk data only, including data taken before an error,
// so "3\r\nhello" gives 3 bytes of body and stops at index 6.
struct Row {
  const char* Name;
  std::string Input;
  Status Result;
  int ErrorStatus;
  std::int64_t BodyBytes;
  std::size_t Consumed;  // for Done: where the next request starts
};

TEST(ChunkedBodyReaderTest, Table) {
  // Stands for a pipelined request behind the body. Its row consumes 6 bytes for the chunk and 5
  // for the ending, 11 in all, and leaves this text unread.
  const std::string next = "GET / HTTP/1.1\r\n";
  // The last two rows separate two kinds of too large. Fifteen F digits still fit an int64, so the
  // sixteenth is refused with 15 bytes consumed and a 400. 7FFFFFFFFFFFFFFF does fit, so its line
  // is read to the end, 18 bytes, and only then fails the body limit with a 413.
  const Row rows[] = {
      {"empty body", "0\r\n\r\n", Status::Done, 0, 0, 5},
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", Status::Done, 0, 5, 15},
      {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", Status::Done, 0, 11, 26},
      {"hex sizes", "a\r\n0123456789\r\nA\r\n0123456789\r\n0\r\n\r\n", Status::Done, 0, 20, 35},
      {"leading zeros", "0005\r\nhello\r\n000\r\n\r\n", Status::Done, 0, 5, 20},
      {"extensions", "5;name=value;x\r\nhello\r\n0;last\r\n\r\n", Status::Done, 0, 5, 33},
      {"blank before extension", "5 ;x\r\nhello\r\n0\r\n\r\n", Status::Done, 0, 5, 18},
      {"trailer fields", "1\r\nx\r\n0\r\nExpires: never\r\nX-A: b\r\n\r\n", Status::Done, 0, 1, 35},
      {"blanks around extensions", "5 ; a = b ;c\r\nhello\r\n0\r\n\r\n", Status::Done, 0, 5, 26},
      {"quoted extension value", "5;a=\"x;=\\\"y\"\r\nhello\r\n0\r\n\r\n", Status::Done, 0, 5, 26},
      {"empty trailer value", "0\r\nX:\r\n\r\n", Status::Done, 0, 0, 9},
      {"trailer value with tab and high bytes", "0\r\nX:\ta\xff \r\n\r\n", Status::Done, 0, 0, 13},
      {"next request stays", "1\r\nx\r\n0\r\n\r\n" + next, Status::Done, 0, 1, 11},
      {"data may hold CR LF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", Status::Done, 0, 4, 14},
      {"incomplete size", "5", Status::NeedMore, 0, 0, 1},
      {"incomplete data", "5\r\nhel", Status::NeedMore, 0, 3, 6},
      {"incomplete trailer", "0\r\nX: y\r\n", Status::NeedMore, 0, 0, 9},
      {"no digits", "\r\n", Status::Error, 400, 0, 0},
      {"extension without size", ";x\r\n", Status::Error, 400, 0, 0},
      {"negative size", "-1\r\n", Status::Error, 400, 0, 0},
      {"junk in size", "5x\r\nhello\r\n", Status::Error, 400, 0, 1},
      {"bare lf after size", "5\nhello\r\n0\r\n\r\n", Status::Error, 400, 0, 1},
      {"cr without lf after size", "5\rhello", Status::Error, 400, 0, 2},
      {"data too long", "3\r\nhello\r\n", Status::Error, 400, 3, 6},
      {"bare lf after data", "3\r\nabc\n0\r\n\r\n", Status::Error, 400, 3, 6},
      {"control in extension", "3;\x01\r\nabc\r\n0\r\n\r\n", Status::Error, 400, 0, 2},
      {"blank before size line end", "5 \r\nhello\r\n0\r\n\r\n", Status::Error, 400, 0, 2},
      {"tab before size line end", "5\t\r\nhello\r\n0\r\n\r\n", Status::Error, 400, 0, 2},
      {"blank before last chunk line end", "1\r\nx\r\n0 \r\n\r\n", Status::Error, 400, 1, 8},
      {"blank then junk after size", "5 x\r\nhello\r\n", Status::Error, 400, 0, 2},
      {"empty extension name", "5;=\r\nhello\r\n0\r\n\r\n", Status::Error, 400, 0, 2},
      {"empty extension name with value", "5;=x\r\nhello\r\n", Status::Error, 400, 0, 2},
      {"empty extension between two", "5;a;;b\r\nhello\r\n", Status::Error, 400, 0, 4},
      {"extension without name at line end", "5;\r\nhello\r\n", Status::Error, 400, 0, 2},
      {"blank after extension name at line end", "5;a \r\nhello\r\n", Status::Error, 400, 0, 4},
      {"blank after extension value at line end", "5;a=b \r\nhello\r\n", Status::Error, 400, 0, 6},
      {"extension value with separator", "5;a=b/c\r\nhello\r\n", Status::Error, 400, 0, 5},
      {"junk after quoted extension value", "5;a=\"x\"y\r\nhello\r\n", Status::Error, 400, 0, 7},
      {"unterminated quoted extension value", "5;a=\"x\r\nhello\r\n", Status::Error, 400, 0, 6},
      {"control in trailer", "0\r\nX: \x01\r\n\r\n", Status::Error, 400, 0, 6},
      {"del in trailer", "0\r\nX: \x7f\r\n\r\n", Status::Error, 400, 0, 6},
      // Trailer lines are field lines: a request behind the last chunk is no trailer.
      {"request line as trailer", "0\r\nGET /smuggled HTTP/1.1\r\n\r\n", Status::Error, 400, 0, 6},
      {"trailer without colon", "0\r\nJunk\r\n\r\n", Status::Error, 400, 0, 7},
      {"blank before colon in trailer", "0\r\nX : y\r\n\r\n", Status::Error, 400, 0, 4},
      {"empty trailer name", "0\r\n: y\r\n\r\n", Status::Error, 400, 0, 3},
      {"blank before first trailer", "0\r\n X: y\r\n\r\n", Status::Error, 400, 0, 3},
      {"folded trailer", "0\r\nX: y\r\n z\r\n\r\n", Status::Error, 400, 0, 9},
      {"separator in trailer name", "0\r\nX(y: z\r\n\r\n", Status::Error, 400, 0, 4},
      {"bare lf in trailer", "0\r\nX: y\n\r\n", Status::Error, 400, 0, 7},
      {"bare lf at end", "0\r\n\n", Status::Error, 400, 0, 3},
      {"cr then junk at end", "0\r\n\rx", Status::Error, 400, 0, 4},
      {"sixteen hex digits overflow", "FFFFFFFFFFFFFFFF\r\n", Status::Error, 400, 0, 15},
      {"int64 max is over the body limit", "7FFFFFFFFFFFFFFF\r\n", Status::Error, 413, 0, 18},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const Outcome o = Grind(row.Input);
    EXPECT_EQ(o.Result, row.Result);
    EXPECT_EQ(o.ErrorStatus, row.ErrorStatus);
    EXPECT_EQ(o.BodyBytes, row.BodyBytes);
    EXPECT_EQ(o.Consumed, row.Consumed);
  }
}

TEST(ChunkedBodyReaderTest, BodyLimitAtItsEdge) {
  // 10 bytes allowed: 4 + 6 fits, one more byte does not, whichever chunk brings it.
  EXPECT_EQ(Grind("4\r\nabcd\r\n6\r\nefghij\r\n0\r\n\r\n", WithBodyLimit(10)).Result, Status::Done);
  // The size line announces 7 bytes on top of the 4 already read, and 11 is over 10. The refusal
  // comes before any data of that chunk, so BodyBytes stays at 4.
  const Outcome over = Grind("4\r\nabcd\r\n7\r\nefghijk\r\n0\r\n\r\n", WithBodyLimit(10));
  EXPECT_EQ(over.Result, Status::Error);
  EXPECT_EQ(over.ErrorStatus, 413);
  EXPECT_EQ(over.BodyBytes, 4);
  // B is 11, so the first chunk alone is over the limit.
  const Outcome single = Grind("B\r\n0123456789a\r\n0\r\n\r\n", WithBodyLimit(10));
  EXPECT_EQ(single.ErrorStatus, 413);
}

TEST(ChunkedBodyReaderTest, DefaultBodyLimitAtItsEdge) {
  ChunkedBodyReader reader(KestrelServerLimits{});
  // One block of 1 MiB is sent again and again, so the whole body is never held in memory: 28 full
  // pieces, then one of 639,872 bytes.
  const std::string data(1 << 20, 'x');
  std::size_t consumed = 0;
  // 0x1C9C380 = 30,000,000.
  ASSERT_EQ(reader.Consume("1C9C380\r\n", consumed), Status::NeedMore);
  std::int64_t left = 30'000'000;
  while (left > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(data.size())));
    // Even the last data byte answers NeedMore, since the line end after the chunk and the last
    // chunk are still to come.
    ASSERT_EQ(reader.Consume(std::string_view(data).substr(0, n), consumed), Status::NeedMore);
    ASSERT_EQ(consumed, n);
    left -= static_cast<std::int64_t>(n);
  }
  EXPECT_EQ(reader.BodyBytes(), 30'000'000);
  // The line end closes the full chunk, and the next size line asks for one byte more than the
  // limit.
  EXPECT_EQ(reader.Consume("\r\n1\r\n", consumed), Status::Error);
  EXPECT_EQ(reader.ErrorStatus(), 413);
}

TEST(ChunkedBodyReaderTest, LinesAreBounded) {
  ChunkedBodyReader reader(KestrelServerLimits{});
  std::size_t consumed = 0;
  // Zeros keep the value at 0 however many there are, so the refusal of the next digit can only
  // come from the length of the line.
  const std::string zeros(ChunkedBodyReader::kMaxSizeLine, '0');
  EXPECT_EQ(reader.Consume(zeros, consumed), Status::NeedMore);
  EXPECT_EQ(reader.Consume("0", consumed), Status::Error);
  EXPECT_EQ(reader.ErrorStatus(), 400);

  reader.Reset();
  // Extensions share the bound of the size line: the digit and the semicolon put this line two
  // bytes over it.
  const std::string extension = "1;" + std::string(ChunkedBodyReader::kMaxSizeLine, 'e');
  EXPECT_EQ(reader.Consume(extension, consumed), Status::Error);

  reader.Reset();
  ASSERT_EQ(reader.Consume("0\r\n", consumed), Status::NeedMore);
  // The trailer line has no end, so this also shows that the limit is applied while the line is
  // still coming in, not once it is complete.
  const std::string trailer = "X: " + std::string(KestrelServerLimits{}.MaxRequestHeadersTotalSize, 't');
  EXPECT_EQ(reader.Consume(trailer, consumed), Status::Error);
  EXPECT_EQ(reader.ErrorStatus(), 400);
}

// The trailer section counts against the limits of the header block: its fields, and its
// bytes up to and including the final empty line.
TEST(ChunkedBodyReaderTest, TrailerLimitsAtTheirEdge) {
  KestrelServerLimits limits;
  limits.MaxRequestHeaderCount = 3;
  limits.MaxRequestHeadersTotalSize = 20;
  const struct {
    const char* Name;
    std::string Trailer;  // after "0\r\n"
    Status Result;
  } rows[] = {
      {"three fields", "A:\r\nB:\r\nC:\r\n\r\n", Status::Done},
      {"four fields", "A:\r\nB:\r\nC:\r\nD:\r\n\r\n", Status::Error},
      {"twenty bytes", "X: 0123456789abc\r\n\r\n", Status::Done},
      {"twenty-one bytes", "X: 0123456789abcd\r\n\r\n", Status::Error},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const Outcome o = Grind("0\r\n" + row.Trailer, limits);
    EXPECT_EQ(o.Result, row.Result);
    // Trailer limits answer 400, unlike the body limit with its 413.
    EXPECT_EQ(o.ErrorStatus, row.Result == Status::Error ? 400 : 0);
  }
  // The head's limits are the defaults: 100 fields fit, 101 do not.
  std::string fields;
  // The hundred fields come to just 890 bytes, which keeps the total size out of the way of the
  // count being tested.
  for (int i = 0; i < 100; ++i) {
    fields += "X-" + std::to_string(i) + ": v\r\n";
  }
  EXPECT_EQ(Grind("0\r\n" + fields + "\r\n").Result, Status::Done);
  EXPECT_EQ(Grind("0\r\n" + fields + "Y: v\r\n\r\n").Result, Status::Error);
}

TEST(ChunkedBodyReaderTest, FinalResultSticks) {
  ChunkedBodyReader reader(WithBodyLimit(100));
  std::size_t consumed = 0;
  ASSERT_EQ(reader.Consume("0\r\n\r\nmore", consumed), Status::Done);
  EXPECT_EQ(consumed, 5u);
  // A finished reader takes nothing more, so bytes of a following request cannot be swallowed by a
  // further call.
  EXPECT_EQ(reader.Consume("more", consumed), Status::Done);
  EXPECT_EQ(consumed, 0u);
  reader.Reset();
  ASSERT_EQ(reader.Consume("x", consumed), Status::Error);
  // A well-formed body does not revive a reader that has failed; only Reset does.
  EXPECT_EQ(reader.Consume("0\r\n\r\n", consumed), Status::Error);
  EXPECT_EQ(consumed, 0u);
}

}  // namespace
}  // namespace Orvane::Server
