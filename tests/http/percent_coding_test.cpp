/*
 * Checks both directions of percent-coding for URI paths. AppendUriPath escapes what a path may
 * not hold, AppendDecodedPath undoes escapes where the result stays unambiguous, and both append
 * to the caller's string. Tables fix the single cases, a loop covers each byte value, and a round
 * trip ties the two functions together.
 */
#include "http/percent_coding.h"

#include <gtest/gtest.h>

#include <string>

#include "http/header_syntax.h"

namespace Orvane::Http {
namespace {

TEST(PercentCodingTest, UriPath) {
  struct Row {
    std::string Path;
    std::string Expected;
  };
  // An escape that is already complete is kept with the case of its digits, while a "%" without
  // two hex digits after it becomes "%25". In "/%%41" the first "%" is followed by "%4", so it is
  // escaped, and the "%41" behind it stays.
  const Row rows[] = {
      {"", ""},
      {"/", "/"},
      {"/My Docs", "/My%20Docs"},
      {"/caf\xC3\xA9", "/caf%C3%A9"},
      {"/a%41", "/a%41"},
      {"/a%4a%4A", "/a%4a%4A"},
      {"/100%", "/100%25"},
      {"/%", "/%25"},
      {"/%4", "/%254"},
      {"/%4g", "/%254g"},
      {"/%%41", "/%25%41"},
      {"/a#b", "/a%23b"},
      {"/a?b", "/a%3Fb"},
      {"/AZaz09@!$&'()*+,-./:;=_~", "/AZaz09@!$&'()*+,-./:;=_~"},
      {"/\"<>[]\\^`{|}", "/%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
      {std::string("/a\0b", 4), "/a%00b"},
      {"/\x01\x1F\t\r\n", "/%01%1F%09%0D%0A"},
      {"/\x7F", "/%7F"},
      {"/\x80\xFF", "/%80%FF"},
      {"/\xF0\x9F\x98\x80", "/%F0%9F%98%80"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Path);
    std::string out;
    AppendUriPath(row.Path, out);
    EXPECT_EQ(out, row.Expected);
  }
}

// Every byte alone: kept, or escaped in uppercase, and the result is always a safe field value.
TEST(PercentCodingTest, EveryByteGivesVisibleAscii) {
  // The counter is an int because an 8-bit type could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const std::string path(1, static_cast<char>(b));
    std::string out;
    AppendUriPath(path, out);
    SCOPED_TRACE(b);
    ASSERT_TRUE(out == path || out.size() == 3);
    for (const char c : out) {
      // Refuses bytes from 0x80 up whether char is signed or not: they are then either negative or
      // above 0x7F.
      EXPECT_TRUE(c > 0x20 && c < 0x7F);
    }
    if (out.size() == 3) {
      EXPECT_EQ(out[0], '%');
      EXPECT_EQ(HexDigitValue(out[1]) * 16 + HexDigitValue(out[2]), b);
      EXPECT_EQ(out.find_first_of("abcdef"), std::string::npos);
    }
  }
}

TEST(PercentCodingTest, DecodedPath) {
  struct Row {
    std::string Raw;
    bool Ok;
    std::string Expected;
  };
  // "%2F" stays escaped, since decoding it would add a separator, and so does "%C3", which alone
  // is not UTF-8. Decoding is a single pass: "%2541" gives "%41", not "A". A NUL, escaped or raw,
  // and raw bytes that are not UTF-8 fail the call.
  const Row rows[] = {
      {"", true, ""},
      {"/a%20b", true, "/a b"},
      {"/a%2Fb%2fc", true, "/a%2Fb%2fc"},
      {"/caf%c3%a9", true, "/caf\xC3\xA9"},
      {"/%C3", true, "/%C3"},
      {"/%", true, "/%"},
      {"/%2541", true, "/%41"},
      {"/a%00", false, ""},
      {std::string("/a\0", 3), false, ""},
      {"/\xC3", false, ""},
      // A relative text decodes too; whether a path must begin with "/" is the caller's rule.
      {"a%41", true, "aA"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Raw);
    // The text already there shows two things: success appends to it, and failure leaves it as it
    // was.
    std::string out = "keep";
    EXPECT_EQ(AppendDecodedPath(row.Raw, out), row.Ok);
    EXPECT_EQ(out, row.Ok ? "keep" + row.Expected : "keep");
  }
}

// A decoded path without "%" comes back from its URI form unchanged.
TEST(PercentCodingTest, UriPathDecodesBack) {
  for (const std::string path : {"/My Docs/", "/caf\xC3\xA9/\xF0\x9F\x98\x80", "/a#b?c d\"e<f>",
                                 "/\x01\x7F/[x]{y}|^`\\", "/AZaz09@!$&'()*+,-./:;=_~"}) {
    SCOPED_TRACE(path);
    std::string uri;
    AppendUriPath(path, uri);
    std::string back;
    ASSERT_TRUE(AppendDecodedPath(uri, back));
    EXPECT_EQ(back, path);
  }
}

TEST(PercentCodingTest, AppendsAndKeepsCapacity) {
  std::string out = "keep";
  // The result takes 24 characters, so 64 leaves no reason to reallocate, and the data pointer
  // must stay the same.
  out.reserve(64);
  const char* const data = out.data();
  const std::size_t capacity = out.capacity();
  AppendUriPath("/My Docs/caf\xC3\xA9", out);
  EXPECT_EQ(out, "keep/My%20Docs/caf%C3%A9");
  EXPECT_EQ(out.data(), data);
  EXPECT_EQ(out.capacity(), capacity);
}

}  // namespace
}  // namespace Orvane::Http
