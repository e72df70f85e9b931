/*
 * Checks the text rules for HTTP headers: which texts are tokens, how comma-separated lists are
 * split and which decimals are accepted. The tests share no state and pass literal texts straight
 * to the functions.
 */
#include "http/header_syntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/header_names.h"

namespace Orvane::Http {
namespace {

TEST(HeaderSyntaxTest, Tokens) {
  EXPECT_TRUE(IsToken("GET"));
  EXPECT_TRUE(IsToken("Content-Length"));
  EXPECT_TRUE(IsToken("!#$%&'*+-.^_`|~09azAZ"));
  // Refused are the empty text, white space, separators such as the colon and slash, and bytes
  // outside ASCII, here the two UTF-8 bytes of an accented letter.
  for (const char* bad : {"", "a b", "a:b", "a\"b", "a(b", "a/b", "a@b", "a\tb", "caf\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsToken(bad));
  }
  for (std::string_view name : {HeaderNames::ContentLength, HeaderNames::TransferEncoding, HeaderNames::Host,
                                HeaderNames::Connection, HeaderNames::Date, HeaderNames::Server}) {
    EXPECT_TRUE(IsToken(name)) << name;
  }
}

TEST(HeaderSyntaxTest, Lists) {
  struct Row {
    const char* List;
    std::vector<std::string> Tokens;
  };
  // Spaces and tabs around an element are removed, empty elements are skipped and parameters are
  // cut off at the semicolon, so "gzip;q=1" is seen as "gzip".
  const Row rows[] = {
      {"", {}},    {"close", {"close"}}, {" a ,\tb,, ,c ", {"a", "b", "c"}}, {"gzip;q=1, chunked", {"gzip", "chunked"}},
      {",,,", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.List);
    std::vector<std::string> seen;
    ForEachListToken(row.List, [&](std::string_view t) { seen.emplace_back(t); });
    EXPECT_EQ(seen, row.Tokens);
    // A list without elements has an empty last token.
    EXPECT_EQ(LastListToken(row.List), row.Tokens.empty() ? "" : row.Tokens.back());
  }
  EXPECT_TRUE(ListContainsToken("Keep-Alive, Upgrade", "keep-alive"));
  EXPECT_TRUE(ListContainsToken("x,CLOSE", "close"));
  // Whole elements are compared, so a longer word that begins with the token does not match.
  EXPECT_FALSE(ListContainsToken("closed", "close"));
  EXPECT_FALSE(ListContainsToken("", "close"));
}

// The limit is on the value, not on the number of digits: 9223372036854775807 is accepted and one
// more is refused.
TEST(HeaderSyntaxTest, Decimals) {
  struct Row {
    const char* Text;
    std::optional<std::int64_t> Expected;
  };
  const Row rows[] = {
      {"0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"00000000000000000000009", 9},  // leading zeros take no room
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    // A start value that no accepted row yields, so a write on refusal would show.
    std::int64_t value = -42;
    const bool read = ParseDecimal(row.Text, value);
    EXPECT_EQ(read, row.Expected.has_value());
    EXPECT_EQ(value, row.Expected.value_or(-42));  // untouched when refused
  }
}

}  // namespace
}  // namespace Orvane::Http
