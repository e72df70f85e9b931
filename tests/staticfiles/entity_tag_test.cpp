#include "staticfiles/entity_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Orvane::StaticFiles {
namespace {

TEST(EntityTagTest, FileTag) {
  struct Row {
    std::int64_t Ticks;
    std::int64_t Length;
    const char* Expected;
  };
  const Row rows[] = {
      {131'898'240'000'000'000, 1234, "\"1d498c01db304d2\""},  // 2018-12-21 00:00:00 UTC, 1,234 bytes
      {131'898'240'000'000'000, 0, "\"1d498c01db30000\""},
      {0, 0, "\"0\""},
      {0, 1, "\"1\""},
      {0x10, 0, "\"10\""},
      {0xABCDEF, 0, "\"abcdef\""},
      {0x1234, 0x1234, "\"0\""},
      {std::numeric_limits<std::int64_t>::max(), 0, "\"7fffffffffffffff\""},
      {-1, 0, "\"ffffffffffffffff\""},  // the bits of the 64-bit value
      {-1, std::numeric_limits<std::int64_t>::max(), "\"8000000000000000\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Expected);
    const EntityTag tag({row.Ticks}, row.Length);
    EXPECT_EQ(tag.Text(), row.Expected);
    EXPECT_LE(tag.Text().size(), EntityTag::kMaxLength);
  }
}

// A tag as the tests write it: W/ before the text of a weak one.
std::string Written(const EntityTagValue& tag) { return (tag.Weak ? "W/" : "") + std::string(tag.Text); }

TEST(EntityTagTest, ListReadingSkipsWhatIsNoTag) {
  struct Row {
    std::string_view Text;
    std::vector<std::string> Tags;
  };
  const Row rows[] = {
      {"\"a\"", {"\"a\""}},
      {"\"a\", \"b\"", {"\"a\"", "\"b\""}},
      {" \t\"a\" ,\t W/\"b\" ,, \"c\" ", {"\"a\"", "W/\"b\"", "\"c\""}},
      {"W/\"a\"", {"W/\"a\""}},
      {"*", {"*"}},
      {"\"a\",*", {"\"a\"", "*"}},
      {"\"\"", {"\"\""}},
      {"\"a\"\"b\"", {"\"a\"", "\"b\""}},
      {"\"x\x80\xff\"", {"\"x\x80\xff\""}},  // obs-text
      {"\"a,b\"", {"\"a,b\""}},
      // no tag at all: the header counts as absent
      {"", {}},
      {" , ,", {}},
      {"abc", {}},
      {"\"abc", {}},
      {"W/", {}},
      {"W/\"abc", {}},
      {"\"a\x7f\"", {}},
      // where no tag starts, one character is skipped and the reading goes on
      {"xyz\"a\"", {"\"a\""}},
      {"w/\"a\"", {"\"a\""}},  // "W/" is case-sensitive: the lower-case one is stray text
      {"W/ \"a\"", {"\"a\""}},
      {"W/W/\"a\"", {"W/\"a\""}},
      {"\"a b\", \"c\"", {"\"c\""}},  // a blank is no etagc; the reading restarts inside the text
      {"\"a b\",\"c\"", {"\",\""}},   // and may find a tag made of what lies between
      {"a*b", {"*"}},
      {"**", {"*", "*"}},
      {"W/*", {"*"}},
      {std::string_view("\"a\"\0\"b\"", 7), {"\"a\"", "\"b\""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    std::vector<std::string> seen;
    const EntityTagList list(row.Text);
    for (const EntityTagValue& tag : list) {
      seen.push_back(Written(tag));
    }
    EXPECT_EQ(seen, row.Tags);
    EXPECT_EQ(list.empty(), row.Tags.empty());
  }
}

TEST(EntityTagTest, StrongComparison) {
  struct Row {
    EntityTagValue A;
    EntityTagValue B;
    bool Equal;
  };
  const Row rows[] = {
      {{"\"a\"", false}, {"\"a\"", false}, true},  {{"\"a\"", true}, {"\"a\"", false}, false},
      {{"\"a\"", false}, {"\"a\"", true}, false},  {{"\"a\"", true}, {"\"a\"", true}, false},
      {{"\"a\"", false}, {"\"A\"", false}, false}, {{"\"a\"", false}, {"\"a \"", false}, false},
      {{"\"\"", false}, {"\"\"", false}, true},    {{"*", false}, {"*", false}, false},
      {{"*", false}, {"\"a\"", false}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Written(row.A) + " vs " + Written(row.B));
    EXPECT_EQ(StrongEquals(row.A, row.B), row.Equal);
  }
}

TEST(EntityTagTest, ReadsExactlyOneTag) {
  struct Row {
    const char* Text;
    const char* Expected;  // as written; nullptr: no single tag
  };
  const Row rows[] = {
      {"\"a\"", "\"a\""},  {" \t\"a\"\t ", "\"a\""},  {"W/\"a\"", "W/\"a\""},  {"\"\"", "\"\""},     {"", nullptr},
      {"*", nullptr},      {"\"a\", \"b\"", nullptr}, {"\"a\"\"b\"", nullptr}, {"\"a", nullptr},     {"a", nullptr},
      {"x\"a\"", nullptr}, {"\"a\" x", nullptr},      {"w/\"a\"", nullptr},    {"\"a b\"", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    EntityTagValue tag;
    const bool read = ReadEntityTag(row.Text, tag);
    EXPECT_EQ(read, row.Expected != nullptr);
    if (read && row.Expected != nullptr) {
      EXPECT_EQ(Written(tag), row.Expected);
    }
  }
}

}  // namespace
}  // namespace Orvane::StaticFiles
