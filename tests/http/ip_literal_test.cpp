/*
 * Checks which texts count as an IPv6 address through one table of accepted and refused spellings,
 * compared row by row with IsIpv6Address. Brackets, zone names and surrounding blanks are refused,
 * so a caller has to strip them first.
 */
#include "http/ip_literal.h"

#include <gtest/gtest.h>

#include <string_view>

namespace Orvane::Http {
namespace {

TEST(IpLiteralTest, Ipv6Address) {
  struct Row {
    std::string_view Text;
    bool Valid;
  };
  const Row rows[] = {
      {"::", true},
      {"::1", true},
      {"1::", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7::", true},
      {"::2:3:4:5:6:7:8", true},
      {"1:2:3::6:7:8", true},
      {"FFFF:abcd:0:0:0:0:0:1", true},
      {"::ffff:127.0.0.1", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"::1.2.3.4", true},
      {"1::255.255.255.255", true},
      {"", false},
      {":", false},
      {":::", false},
      {".:", false},
      {":.", false},
      {"1", false},
      {"1:2:3:4:5:6:7", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1::2:3:4:5:6:7:8", false},
      {"1::2::3", false},
      {"1:::2", false},
      {":1::", false},
      {"::1:", false},
      {"1:", false},
      {":1:2:3:4:5:6:7:8", false},
      {"12345::", false},
      {"g::", false},
      {"1.2.3.4", false},
      {"::1.2.3", false},
      {"::1.2.3.4.5", false},
      {"::256.1.1.1", false},
      {"::01.1.1.1", false},
      {"::1.2.3.4:1", false},
      {"1.2.3.4::", false},
      {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"1:2:3:4:5:6::1.2.3.4", false},
      {"::1%eth0", false},
      {"[::1]", false},
      {" ::1", false},
      {"::1 ", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(IsIpv6Address(row.Text), row.Valid);
  }
}

}  // namespace
}  // namespace Orvane::Http
