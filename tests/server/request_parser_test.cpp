/*
 * Checks that RequestParser reaches the same outcome however the bytes of a request head arrive,
 * and that this outcome is the right one. Table rows go through Grind, which parses an input
 * whole, in two parts cut at many points and, at the default stride, byte by byte, then returns
 * the whole-input outcome for comparison with the row. Limits are tried at their edge and just
 * past it. Tests that drive a parser directly cover what lasts between calls: views into the
 * input, Reset, and a result that stays until Reset.
 */
#include "server/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/parse_outcome.h"

namespace Orvane::Server {
namespace {

using Testing::ParseOutcome;

// Every way of splitting the input must give the outcome of parsing it whole.
ParseOutcome Grind(std::string_view input, const KestrelServerLimits& limits = {}, std::size_t stride = 1) {
  // The whole-input outcome is only the yardstick: Grind proves that the parts agree with it, not
  // that it is correct. The caller has to check the returned value, or a consistent mistake goes
  // unnoticed.
  const ParseOutcome whole = Testing::ParseWhole(input, limits);
  // One parser serves every split, so anything left behind that alters a later outcome shows up as
  // a mismatch. The default limits temporary lives until the calling expression ends, which is
  // longer than this parser lives.
  RequestParser parser(limits);
  // Both ends are included, so a 30-byte input at stride 1 gets 31 splits, the first and last with
  // one empty part. A wider stride reaches input.size() only if it divides it, and a stride of 0
  // would never end.
  for (std::size_t split = 0; split <= input.size(); split += stride) {
    const ParseOutcome part = Testing::ParseSplit(parser, input, split);
    EXPECT_TRUE(part == whole) << "split at " << split;
    // EXPECT_TRUE does not leave the function, so the loop stops itself; one fault in a long input
    // would otherwise be reported at position after position.
    if (!(part == whole)) {
      break;
    }
  }
  // Long inputs pass a wider stride to save parses and skip the byte-by-byte run too. The row
  // tables and the 20-byte limit case use stride 1 and do get it.
  if (stride == 1) {
    EXPECT_TRUE(Testing::ParseBytewise(parser, input) == whole) << "byte by byte";
  }
  return whole;
}

// Input is a std::string rather than a C string so that a row can carry a NUL byte by giving its
// length. Rows that do not end in an error leave off the last two members, and an empty Allowed
// demands that the parser name no method.
struct Row {
  const char* Name;
  std::string Input;
  ParseResult Result;
  int Status = 0;  // for Error
  const char* Allowed = "";
};

constexpr auto kOk = ParseResult::Complete;
// Given for a head that is acceptable so far but has not reached its blank line, the empty input
// included. It is no failure: more bytes can still lead to either of the other two.
constexpr auto kMore = ParseResult::NeedMore;
constexpr auto kBad = ParseResult::Error;

// Neighbouring rows mark where a rule turns. With default limits a Content-Length of 30000000
// passes and 30000001 gives 413. 9223372036854775807 also gives 413, being a valid number that is
// too large, while 9223372036854775808 no longer fits std::int64_t and gives 400.
const std::vector<Row>& Rows() {
  // Where two faults meet, the row fixes which one wins. "gzip, chunked" can be delimited and
  // gives 501, but a Content-Length beside it, or HTTP/1.0, turns it into 400. "chunked, gzip" is
  // 400 from the start, because chunked has to come last and only once. Without a length or
  // chunked, POST and PUT give 411 while GET and DELETE pass.
  static const std::vector<Row> rows = {
      // request line
      {"simple get", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"http/1.0 without host", "GET / HTTP/1.0\r\n\r\n", kOk},
      {"extension method", "PURGE /x HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"leading empty line ignored", "\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"incomplete line", "GET / HTTP/1.1\r\nHost: a\r\n", kMore},
      {"empty input", "", kMore},
      {"http/2.0 is 505", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", kBad, 505},
      {"http/1.2 is 505", "GET / HTTP/1.2\r\nHost: a\r\n\r\n", kBad, 505},
      {"http/0.9 is 505", "GET / HTTP/0.9\r\n\r\n", kBad, 505},
      {"lower-case version", "GET / http/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"version with three digits", "GET / HTTP/1.10\r\nHost: a\r\n\r\n", kBad, 400},
      {"version missing", "GET /\r\nHost: a\r\n\r\n", kBad, 400},
      {"double space before target", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"double space before version", "GET /  HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"trailing space", "GET / HTTP/1.1 \r\nHost: a\r\n\r\n", kBad, 400},
      {"tab separator", "GET\t/ HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"empty method", " / HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"method with separator", "GE(T / HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"bare lf after request line", "GET / HTTP/1.1\nHost: a\r\n\r\n", kBad, 400},
      {"bare lf after header", "GET / HTTP/1.1\r\nHost: a\n\r\n", kBad, 400},
      {"bare lf as blank line", "GET / HTTP/1.1\r\nHost: a\r\n\n", kBad, 400},
      {"cr inside request line", "GET /a\rb HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"bare lf before request line", "\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      // targets
      {"nul in path", std::string("GET /a\0b HTTP/1.1\r\nHost: a\r\n\r\n", 30), kBad, 400},
      {"nul in query", std::string("GET /a?\0 HTTP/1.1\r\nHost: a\r\n\r\n", 29), kBad, 400},
      {"control in path", "GET /a\x01 HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"del in path", "GET /a\x7f HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"high bytes in path", "GET /caf\xc3\xa9 HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"query controls pass", "GET /a?x=\x01\x1f\x7f#y HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"asterisk with options", "OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"asterisk with get", "GET * HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 405, "OPTIONS"},
      {"authority with connect", "CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n", kOk},
      {"authority with get", "GET example.com:443 HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 405, "CONNECT"},
      {"connect with origin form", "CONNECT / HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"connect without port", "CONNECT example.com HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"absolute form", "GET http://example.com/a/b?q=1 HTTP/1.1\r\nHost: example.com\r\n\r\n", kOk},
      {"absolute form without path", "GET http://example.com HTTP/1.1\r\nHost: example.com\r\n\r\n", kOk},
      {"absolute form without authority", "GET http:///a HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"absolute form other scheme", "GET ftp://example.com/a HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"relative target", "GET a/b HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      // headers
      {"obs-fold", "GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\n 2\r\n\r\n", kBad, 400},
      {"space before first header", "GET / HTTP/1.1\r\n Host: a\r\n\r\n", kBad, 400},
      {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", kBad, 400},
      {"no colon", "GET / HTTP/1.1\r\nHost: a\r\nJunk\r\n\r\n", kBad, 400},
      {"empty name", "GET / HTTP/1.1\r\nHost: a\r\n: x\r\n\r\n", kBad, 400},
      {"control in value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\x01z\r\n\r\n", kBad, 400},
      {"del in value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\x7fz\r\n\r\n", kBad, 400},
      {"cr in value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\rz\r\n\r\n", kBad, 400},
      {"tab and high bytes in value", "GET / HTTP/1.1\r\nHost: a\r\nX: a\tb\xff\r\n\r\n", kOk},
      {"empty value", "GET / HTTP/1.1\r\nHost: a\r\nX:\r\n\r\n", kOk},
      // host
      {"missing host", "GET / HTTP/1.1\r\n\r\n", kBad, 400},
      {"repeated host", "GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", kBad, 400},
      {"repeated host on 1.0", "GET / HTTP/1.0\r\nHost: a\r\nhost: b\r\n\r\n", kBad, 400},
      {"empty host", "GET / HTTP/1.1\r\nHost:\r\n\r\n", kOk},
      {"host with port", "GET / HTTP/1.1\r\nHost: localhost:5000\r\n\r\n", kOk},
      {"ipv4 host", "GET / HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n", kOk},
      {"ipv6 host", "GET / HTTP/1.1\r\nHost: [::1]:5000\r\n\r\n", kOk},
      {"ipv6 host without port", "GET / HTTP/1.1\r\nHost: [::1]\r\n\r\n", kOk},
      {"host with path", "GET / HTTP/1.1\r\nHost: a/b\r\n\r\n", kBad, 400},
      {"host with letters in port", "GET / HTTP/1.1\r\nHost: a:8x\r\n\r\n", kBad, 400},
      {"host with empty port", "GET / HTTP/1.1\r\nHost: a:\r\n\r\n", kBad, 400},
      {"host with space", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", kBad, 400},
      {"host with userinfo", "GET / HTTP/1.1\r\nHost: u@a\r\n\r\n", kBad, 400},
      {"ipv6 host unclosed", "GET / HTTP/1.1\r\nHost: [::1\r\n\r\n", kBad, 400},
      {"ipv6 host junk after", "GET / HTTP/1.1\r\nHost: [::1]x\r\n\r\n", kBad, 400},
      {"ipv6 host not an address", "GET / HTTP/1.1\r\nHost: [.:]\r\n\r\n", kBad, 400},
      {"ipv6 host only colon", "GET / HTTP/1.1\r\nHost: [:]:80\r\n\r\n", kBad, 400},
      {"ipv6 host too many groups", "GET / HTTP/1.1\r\nHost: [1:2:3:4:5:6:7:8:9]\r\n\r\n", kBad, 400},
      {"ipv6 host two gaps", "GET / HTTP/1.1\r\nHost: [1::2::3]\r\n\r\n", kBad, 400},
      {"ipv6 host bad ipv4 part", "GET / HTTP/1.1\r\nHost: [::1.2.3.256]\r\n\r\n", kBad, 400},
      {"ipv6 host with ipv4 part", "GET / HTTP/1.1\r\nHost: [::ffff:127.0.0.1]:5000\r\n\r\n", kOk},
      {"ipv6 host full", "GET / HTTP/1.1\r\nHost: [2001:DB8:0:0:8:800:200C:417A]\r\n\r\n", kOk},
      {"absolute form ipv6 not an address", "GET http://[.:]/ HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"connect ipv6 not an address", "CONNECT [.:]:443 HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 400},
      {"host only port", "GET / HTTP/1.1\r\nHost: :80\r\n\r\n", kBad, 400},
      // framing
      {"content-length", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\n\r\n", kOk},
      {"content-length zero", "PUT /f HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", kOk},
      {"content-length sign", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: +12\r\n\r\n", kBad, 400},
      {"content-length negative", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", kBad, 400},
      {"content-length inner blank", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 1 2\r\n\r\n", kBad, 400},
      {"content-length list", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 1,1\r\n\r\n", kBad, 400},
      {"content-length empty", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length:\r\n\r\n", kBad, 400},
      {"content-length hex", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 0x10\r\n\r\n", kBad, 400},
      {"content-length twice", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", kBad,
       400},
      {"content-length int64 max", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 9223372036854775807\r\n\r\n", kBad,
       413},
      {"content-length above int64", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 9223372036854775808\r\n\r\n", kBad,
       400},
      {"content-length at body limit", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 30000000\r\n\r\n", kOk},
      {"content-length above body limit", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 30000001\r\n\r\n", kBad, 413},
      {"chunked", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", kOk},
      // A coding before chunked: the body can be delimited but not decoded.
      {"gzip then chunked", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n", kBad, 501},
      {"codings over two fields",
       "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", kBad, 501},
      {"unknown coding then chunked", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: x-foo;q=1 ,chunked\r\n\r\n",
       kBad, 501},
      {"empty elements around chunked", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: , chunked,\r\n\r\n", kOk},
      {"gzip then chunked with length",
       "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", kBad, 400},
      {"gzip then chunked on 1.0", "POST /f HTTP/1.0\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", kBad, 400},
      {"chunked then gzip over two fields",
       "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n", kBad, 400},
      {"gzip, chunked, gzip", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked, gzip\r\n\r\n", kBad,
       400},
      {"chunked not final", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", kBad, 400},
      {"chunked twice", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", kBad, 400},
      {"only gzip", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", kBad, 400},
      {"empty coding", "POST /f HTTP/1.1\r\nHost: a\r\nTransfer-Encoding:\r\n\r\n", kBad, 400},
      {"length and chunked", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       kBad, 400},
      {"chunked on 1.0", "POST /f HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", kBad, 400},
      {"post without length", "POST /f HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 411},
      {"put without length", "PUT /f HTTP/1.1\r\nHost: a\r\n\r\n", kBad, 411},
      {"post 1.0 without length", "POST /f HTTP/1.0\r\n\r\n", kBad, 411},
      {"get without length", "GET /f HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      {"delete without length", "DELETE /f HTTP/1.1\r\nHost: a\r\n\r\n", kOk},
      // connection and expect
      {"close", "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", kOk},
      {"close in list", "GET / HTTP/1.1\r\nHost: a\r\nConnection: Upgrade, CLOSE\r\n\r\n", kOk},
      {"1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", kOk},
      {"expect 100-continue", "POST /f HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nExpect: 100-Continue\r\n\r\n", kOk},
  };
  return rows;
}

TEST(RequestParserTest, TableGroundEveryWay) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.Name);
    // Default limits and stride 1 apply, so a row of n bytes is parsed at n + 1 splits besides the
    // whole and bytewise runs; short rows keep this cheap.
    const ParseOutcome outcome = Grind(row.Input);
    EXPECT_EQ(outcome.Result, row.Result);
    // An outcome other than an error must report status 0, so a status set while the head is still
    // incomplete fails here.
    EXPECT_EQ(outcome.Status, row.Result == kBad ? row.Status : 0);
    EXPECT_EQ(outcome.Allowed, row.Allowed);
    // The accepted rows with a Content-Length, such as 12, carry no body bytes, which is why the
    // input size equals the head length. A row with body bytes added would break this check.
    if (row.Result == kOk) {
      // A complete head ends at its blank line.
      EXPECT_EQ(outcome.HeadLength, row.Input.size());
    }
  }
}

// The target divides at its first question mark: "/a%20b/c" becomes the path and "?x=1&y=%41" the
// query, which keeps the mark. Neither is decoded at this stage.
TEST(RequestParserTest, FieldsOfASimpleRequest) {
  const std::string input =
      "GET /a%20b/c?x=1&y=%41 HTTP/1.1\r\nHost: localhost:5000\r\nAccept:  text/html \t\r\nX-Empty:\r\n\r\nBODY";
  const ParseOutcome o = Grind(input);
  // Ends the test on a wrong verdict, since the fields below describe a request only once its head
  // is complete.
  ASSERT_EQ(o.Result, kOk);
  EXPECT_EQ(o.Method, "GET");
  EXPECT_EQ(o.Target, "/a%20b/c?x=1&y=%41");
  EXPECT_EQ(o.Version, "HTTP/1.1");
  EXPECT_FALSE(o.Http10);
  EXPECT_EQ(o.Form, TargetForm::Origin);
  EXPECT_EQ(o.RawPath, "/a%20b/c");
  EXPECT_EQ(o.Query, "?x=1&y=%41");
  // -1 means that no length was given, which keeps it apart from an explicit Content-Length of 0.
  EXPECT_EQ(o.ContentLength, -1);
  EXPECT_FALSE(o.Chunked);
  EXPECT_TRUE(o.KeepAlive);
  EXPECT_FALSE(o.ExpectContinue);
  // The four bytes of "BODY" come after the blank line and are not part of the head, so this
  // length is also the offset at which the body begins.
  EXPECT_EQ(o.HeadLength, input.size() - 4);
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", "localhost:5000"}, {"Accept", "text/html"}, {"X-Empty", ""}};
  // Fields keep the order and spelling in which they were sent. Blanks and tabs around a value are
  // cut, so "  text/html \t" is stored as "text/html", and a field with nothing after its colon
  // stays in the list with an empty value.
  EXPECT_EQ(o.Headers, headers);
}

// Calls the parser directly instead of through Grind, because the address check at the end needs
// the live parser and one fixed input buffer.
TEST(RequestParserTest, HeadersLookUpIgnoringCase) {
  const KestrelServerLimits limits;
  RequestParser parser(limits);
  const std::string input = "GET / HTTP/1.1\r\nhost: a\r\nX-One: 1\r\nx-one: 2\r\n\r\n";
  ASSERT_EQ(parser.Parse(input), kOk);
  EXPECT_EQ(parser.Headers().Get("HOST"), "a");
  // For a repeated name Get returns the value that arrived first; only Count reveals that there is
  // another.
  EXPECT_EQ(parser.Headers().Get("X-ONE"), "1");
  EXPECT_EQ(parser.Headers().Count("X-One"), 2u);
  // The views point into the caller's buffer.
  EXPECT_EQ(parser.Headers().Get("Host").data(), input.data() + input.find("a\r\nX"));
}

struct TargetRow {
  const char* Name;
  std::string Input;
  TargetForm Form;
  const char* RawPath;
  const char* Query;
};

TEST(RequestParserTest, TargetForms) {
  const TargetRow rows[] = {
      {"origin", "GET /p/q.txt HTTP/1.1\r\nHost: a\r\n\r\n", TargetForm::Origin, "/p/q.txt", ""},
      {"origin with query", "GET /p?x#y HTTP/1.1\r\nHost: a\r\n\r\n", TargetForm::Origin, "/p", "?x#y"},
      {"origin with empty query", "GET /p? HTTP/1.1\r\nHost: a\r\n\r\n", TargetForm::Origin, "/p", "?"},
      {"query with question marks", "GET /p?a?b HTTP/1.1\r\nHost: a\r\n\r\n", TargetForm::Origin, "/p", "?a?b"},
      {"query with controls", "GET /p?\t\x01\x7f HTTP/1.1\r\nHost: a\r\n\r\n", TargetForm::Origin, "/p", "?\t\x01\x7f"},
      {"absolute", "GET http://h:80/x/y?z HTTP/1.1\r\nHost: h\r\n\r\n", TargetForm::Absolute, "/x/y", "?z"},
      {"absolute https upper", "GET HTTPS://h/x HTTP/1.1\r\nHost: h\r\n\r\n", TargetForm::Absolute, "/x", ""},
      {"absolute empty path", "GET http://h HTTP/1.1\r\nHost: h\r\n\r\n", TargetForm::Absolute, "/", ""},
      {"absolute query only", "GET http://h?q HTTP/1.1\r\nHost: h\r\n\r\n", TargetForm::Absolute, "/", "?q"},
      {"asterisk", "OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", TargetForm::Asterisk, "/", ""},
      {"authority", "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n\r\n", TargetForm::Authority, "/", ""},
      {"authority ipv6", "CONNECT [::1]:443 HTTP/1.1\r\nHost: h\r\n\r\n", TargetForm::Authority, "/", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const ParseOutcome o = Grind(row.Input);
    // ASSERT leaves the whole test and not just this row, so the rows after a failing one go
    // unchecked in that run.
    ASSERT_EQ(o.Result, kOk);
    EXPECT_EQ(o.Form, row.Form);
    EXPECT_EQ(o.RawPath, row.RawPath);
    EXPECT_EQ(o.Query, row.Query);
  }
}

// The two bools before ContentLength and the two after it are filled by position, so swapped
// values in a row still compile.
struct FactsRow {
  const char* Name;
  std::string Input;
  bool Http10;
  bool KeepAlive;
  std::int64_t ContentLength;
  bool Chunked;
  bool ExpectContinue;
};

// The version sets the default: 1.1 stays open, 1.0 closes. Items from all Connection fields are
// then compared whole and in any case, so "foo,  Close " closes but "closed" does not, and close
// beats keep-alive when both appear. An Expect other than 100-continue, or one on 1.0, is accepted
// and leaves the flag false.
TEST(RequestParserTest, FramingConnectionAndExpect) {
  const FactsRow rows[] = {
      {"1.1 default keeps alive", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", false, true, -1, false, false},
      {"1.1 close", "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", false, false, -1, false, false},
      {"1.1 close any case in list", "GET / HTTP/1.1\r\nHost: a\r\nConnection: foo,  Close \r\n\r\n", false, false, -1,
       false, false},
      {"1.1 close in second field", "GET / HTTP/1.1\r\nHost: a\r\nConnection: upgrade\r\nConnection: close\r\n\r\n",
       false, false, -1, false, false},
      {"1.1 closed is no close", "GET / HTTP/1.1\r\nHost: a\r\nConnection: closed\r\n\r\n", false, true, -1, false,
       false},
      {"1.0 default closes", "GET / HTTP/1.0\r\n\r\n", true, false, -1, false, false},
      {"1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, true, -1, false, false},
      {"1.0 keep-alive in list", "GET / HTTP/1.0\r\nConnection: x, KEEP-ALIVE\r\n\r\n", true, true, -1, false, false},
      {"1.0 keep-alive and close", "GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n", true, false, -1, false,
       false},
      {"length", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 42\r\n\r\n", false, true, 42, false, false},
      {"length with ows", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: \t42 \r\n\r\n", false, true, 42, false, false},
      {"length leading zeros", "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 007\r\n\r\n", false, true, 7, false,
       false},
      {"chunked", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", false, true, -1, true, false},
      {"expect", "PUT / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nExpect: 100-continue\r\n\r\n", false, true, 1,
       false, true},
      {"expect other", "PUT / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nExpect: 200-ok\r\n\r\n", false, true, 1,
       false, false},
      {"expect on 1.0 ignored", "PUT / HTTP/1.0\r\nContent-Length: 1\r\nExpect: 100-continue\r\n\r\n", true, false, 1,
       false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const ParseOutcome o = Grind(row.Input);
    ASSERT_EQ(o.Result, kOk);
    EXPECT_EQ(o.Http10, row.Http10);
    EXPECT_EQ(o.KeepAlive, row.KeepAlive);
    // A chunked request reports -1 just like one without a body, so Chunked has to be looked at
    // before -1 is read as "nothing follows". Leading zeros count for nothing: "007" gives 7.
    EXPECT_EQ(o.ContentLength, row.ContentLength);
    EXPECT_EQ(o.Chunked, row.Chunked);
    EXPECT_EQ(o.ExpectContinue, row.ExpectContinue);
  }
}

// A request line of exactly `size` bytes including its CR LF.
std::string RequestLineOf(std::size_t size) {
  const std::string head = "GET /";
  const std::string tail = " HTTP/1.1\r\n";
  // Head and tail take 5 and 11 bytes, so 8192 gives 8176 letters and size must be at least 16.
  // Anything smaller would wrap around in the unsigned subtraction and make the string constructor
  // throw.
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

// The CR LF counts towards the limit, so the default of 8192 leaves 8190 bytes for the text of the
// line.
TEST(RequestParserTest, RequestLineLimitAtItsEdge) {
  const std::string hostAndEnd = "Host: a\r\n\r\n";
  {
    SCOPED_TRACE("8192 accepted");
    const std::string line = RequestLineOf(8192);
    ASSERT_EQ(line.size(), 8192u);
    // Stride 97 makes 85 splits of these 8203 bytes instead of 8204.
    EXPECT_EQ(Grind(line + hostAndEnd, {}, 97).Result, kOk);
  }
  {
    SCOPED_TRACE("8193 rejected");
    const ParseOutcome o = Grind(RequestLineOf(8193) + hostAndEnd, {}, 97);
    EXPECT_EQ(o.Result, kBad);
    EXPECT_EQ(o.Status, 414);
  }
  {
    SCOPED_TRACE("overlong line detected before its end");
    // The cut falls among the letters, as " HTTP/1.1" begins only at offset 19989, so the line has
    // to be refused on its length alone. Waiting for a line end would let a line of any length
    // pile up.
    const std::string open = RequestLineOf(20000).substr(0, 8193);
    const ParseOutcome o = Testing::ParseWhole(open);
    EXPECT_EQ(o.Result, kBad);
    EXPECT_EQ(o.Status, 414);
    // 8192 bytes without a line end could still be a line that fits only if the end is CR LF.
    EXPECT_EQ(Testing::ParseWhole(open.substr(0, 8192)).Result, kMore);
  }
  {
    SCOPED_TRACE("smaller limit");
    KestrelServerLimits limits;
    // Shows that the limit is taken from the object passed in. A 20-byte line holds just four
    // letters, short enough to try this edge at every split and byte by byte.
    limits.MaxRequestLineSize = 20;
    EXPECT_EQ(Grind(RequestLineOf(20) + hostAndEnd, limits).Result, kOk);
    EXPECT_EQ(Grind(RequestLineOf(21) + hostAndEnd, limits).Status, 414);
  }
}

std::string WithHeaders(std::size_t count) {
  std::string text = "GET / HTTP/1.1\r\nHost: a\r\n";
  // Host is the first field, so counting starts at 1: a count of 100 gives Host and X-1 to X-99. A
  // count of 0 still yields Host.
  for (std::size_t i = 1; i < count; ++i) {
    text += "X-" + std::to_string(i) + ": v\r\n";
  }
  return text + "\r\n";
}

TEST(RequestParserTest, HeaderCountLimitAtItsEdge) {
  EXPECT_EQ(Grind(WithHeaders(100), {}, 7).Result, kOk);
  // These 101 fields come to about 900 bytes, far below the block size limit that shares status
  // 431, so it is the count that is refused here.
  const ParseOutcome o = Grind(WithHeaders(101), {}, 7);
  EXPECT_EQ(o.Result, kBad);
  EXPECT_EQ(o.Status, 431);
}

// A header block (header lines and the blank line) of exactly `size` bytes.
std::string WithHeaderBlockOf(std::size_t size) {
  const std::string line = "GET / HTTP/1.1\r\n";
  const std::string host = "Host: a\r\n";
  const std::string prefix = "X-Fill: ";
  // The fixed parts take 9, 8 and 4 bytes, the 4 being the CR LF after the fill and the blank
  // line. A size of 32768 thus leaves 32747 letters, and size must be at least 21.
  std::string fill(size - host.size() - prefix.size() - 4, 'f');
  return line + host + prefix + fill + "\r\n\r\n";
}

TEST(RequestParserTest, HeaderBlockLimitAtItsEdge) {
  const std::string fits = WithHeaderBlockOf(32768);
  // Checks the builder first, so that an off-by-one there is not mistaken for one in the parser.
  // The request line is subtracted because it does not count towards the header block.
  ASSERT_EQ(fits.size() - std::string("GET / HTTP/1.1\r\n").size(), 32768u);
  EXPECT_EQ(Grind(fits, {}, 331).Result, kOk);
  const ParseOutcome o = Grind(WithHeaderBlockOf(32769), {}, 331);
  EXPECT_EQ(o.Result, kBad);
  EXPECT_EQ(o.Status, 431);
  // Detected while the block is still open.
  const std::string open = WithHeaderBlockOf(40000).substr(0, 16 + 32769);
  // The cut keeps the 16 bytes of request line and 32769 of the block, ending inside the fill with
  // no line end in reach. One byte fewer leaves exactly 32768, and the parser goes on waiting.
  EXPECT_EQ(Testing::ParseWhole(open).Status, 431);
  EXPECT_EQ(Testing::ParseWhole(open.substr(0, open.size() - 1)).Result, kMore);
}

// The requests are chosen so that leftovers would show: the first has a length, a close and three
// headers, the second none of the first two, one header and another path. An error then comes
// between two good requests to check that its status and method are cleared as well.
TEST(RequestParserTest, ResetKeepsNothingButCapacity) {
  const KestrelServerLimits limits;
  RequestParser parser(limits);
  const std::string first = "POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(parser.Parse(first), kOk);
  parser.Reset();
  const std::string second = "GET /b HTTP/1.1\r\nHost: b\r\n\r\n";
  ASSERT_EQ(parser.Parse(second), kOk);
  EXPECT_EQ(parser.Head().RawPath, "/b");
  EXPECT_EQ(parser.Head().ContentLength, -1);
  EXPECT_TRUE(parser.Head().KeepAlive);
  EXPECT_EQ(parser.Headers().size(), 1u);
  parser.Reset();
  // No header line has arrived, yet the verdict is already an error: the target form is judged
  // against the method once the request line is in.
  const std::string bad = "GET * HTTP/1.1\r\n";
  ASSERT_EQ(parser.Parse(bad), kBad);
  EXPECT_EQ(parser.AllowedMethod(), "OPTIONS");
  parser.Reset();
  ASSERT_EQ(parser.Parse(second), kOk);
  EXPECT_EQ(parser.ErrorStatus(), 0);
  EXPECT_EQ(parser.AllowedMethod(), "");
}

TEST(RequestParserTest, FinalResultSticks) {
  const KestrelServerLimits limits;
  RequestParser parser(limits);
  const std::string input = "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET /next HTTP/1.1\r\n";
  ASSERT_EQ(parser.Parse(input), kOk);
  // 16 bytes of request line, 9 of Host and 2 of blank line make 27, the offset at which the next
  // request starts.
  EXPECT_EQ(parser.HeadLength(), input.find("GET /next"));
  // Without a Reset the parser repeats its verdict and does not move on to "/next". To read that
  // request a caller has to Reset and pass the bytes from HeadLength onwards.
  EXPECT_EQ(parser.Parse(input), kOk);
  EXPECT_EQ(parser.Head().RawPath, "/");
}

}  // namespace
}  // namespace Orvane::Server
