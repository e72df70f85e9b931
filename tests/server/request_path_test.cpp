/*
 * Checks how DecodeRequestPath turns the raw path of a request into a decoded one without dot
 * segments, or refuses it. The rows show the order of work: escapes are decoded once, and dot
 * segments are removed from the result, so "/%2e%2e/x" becomes "/x" but "/%2541" stops at "/%41".
 * An escaped slash stays escaped and never divides segments. Escapes that form no valid UTF-8 stay
 * as written, whereas raw bytes that form none, or an escaped NUL, make the call fail.
 */
#include "server/request_path.h"

#include <gtest/gtest.h>

#include <string>

namespace Orvane::Server {
namespace {

struct PathRow {
  std::string Raw;
  bool Ok;
  std::string Expected;
};

TEST(RequestPathTest, DecodesAndRemovesDotSegments) {
  const PathRow rows[] = {
      {"/", true, "/"},
      {"/index.html", true, "/index.html"},
      {"/a/../b.txt", true, "/b.txt"},
      {"/a%2Fb.txt", true, "/a%2Fb.txt"},
      {"/a%2fb.txt", true, "/a%2fb.txt"},
      {"/caf%C3%A9.html", true, "/caf\xC3\xA9.html"},
      {"/caf%c3%a9.html", true, "/caf\xC3\xA9.html"},
      {"/%2e%2e/x", true, "/x"},
      {"/%2E%2E/x", true, "/x"},
      {"/a/%2e/b", true, "/a/b"},
      {"/..", true, "/"},
      {"/.", true, "/"},
      {"/../..", true, "/"},
      {"/../a", true, "/a"},
      {"/a/./b/", true, "/a/b/"},
      {"/a/b/..", true, "/a/"},
      {"/a/b/.", true, "/a/b/"},
      {"/a/b/../../..", true, "/"},
      {"/a//../b", true, "/a/b"},
      {"/a//b", true, "/a//b"},
      {"//", true, "//"},
      {"/a/.b/..c/...", true, "/a/.b/..c/..."},
      {"/a/..%2F..", true, "/a/..%2F.."},
      {"/a%2F..%2Fb", true, "/a%2F..%2Fb"},
      {"/%5C", true, "/\\"},
      {"/a\\..\\b", true, "/a\\..\\b"},
      {"/%5C..%5C", true, "/\\..\\"},
      {"/a%20b", true, "/a b"},
      {"/100%", true, "/100%"},
      {"/%", true, "/%"},
      {"/%4", true, "/%4"},
      {"/%zz", true, "/%zz"},
      {"/%%41", true, "/%A"},
      {"/%2541", true, "/%41"},
      {"/a+b", true, "/a+b"},
      {"/%3F%23", true, "/?#"},
      {"/%00", false, ""},
      {"/a%00b", false, ""},
      // Escapes that do not form UTF-8 stay as written.
      {"/%C3", true, "/%C3"},
      {"/%C3x", true, "/%C3x"},
      {"/%FF", true, "/%FF"},
      {"/%C0%AF", true, "/%C0%AF"},              // overlong "/"
      {"/%E0%80%AF", true, "/%E0%80%AF"},        // overlong
      {"/%ED%A0%80", true, "/%ED%A0%80"},        // surrogate
      {"/%F4%90%80%80", true, "/%F4%90%80%80"},  // above U+10FFFF
      {"/%E2%82", true, "/%E2%82"},
      {"/%E2%82%AC", true, "/\xE2\x82\xAC"},
      {"/%F0%9F%98%80", true, "/\xF0\x9F\x98\x80"},
      {"/%A9%C3%A9", true, "/%A9\xC3\xA9"},  // a stray continuation, then a whole character
      {"/%C3%C3%A9", true, "/%C3\xC3\xA9"},
      // Raw bytes must be UTF-8.
      {"/caf\xC3\xA9", true, "/caf\xC3\xA9"},
      {"/\xE2\x82\xAC", true, "/\xE2\x82\xAC"},
      {"/\xC3", false, ""},
      {"/\xC3x", false, ""},
      {"/\xFF", false, ""},
      {"/\xC0\xAF", false, ""},
      {"/\xED\xA0\x80", false, ""},
      {"/\xC3%A9", false, ""},
      // Not a path.
      {"", false, ""},
      {"a/b", false, ""},
      {"%2Fa", false, ""},
  };
  // Starts non-empty and is carried from row to row, so a call that appended to the output instead
  // of replacing it would fail.
  std::string out = "left over";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Raw);
    const bool ok = DecodeRequestPath(row.Raw, out);
    EXPECT_EQ(ok, row.Ok);
    // After a refusal the content of out is left open, so callers must not read it; Expected is
    // unused in those rows.
    if (row.Ok) {
      EXPECT_EQ(out, row.Expected);
    }
  }
}

TEST(RequestPathTest, ReusesTheOutputCapacity) {
  std::string out;
  // The capacity exceeds the longest result here, so an unchanged data pointer below means the
  // string was refilled in place, with no new allocation.
  out.reserve(256);
  const char* before = out.data();
  ASSERT_TRUE(DecodeRequestPath("/a/b/../c%20d", out));
  EXPECT_EQ(out, "/a/c d");
  EXPECT_EQ(out.data(), before);
}

}  // namespace
}  // namespace Orvane::Server
