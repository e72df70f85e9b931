#include "http/ip_literal.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace Orvane::Http {
namespace {

// Every address of up to nine ":"-separated pieces built from a few shapes of group, judged
// the same as the system's own parser judges it.
TEST(IpLiteralPosixTest, AgreesWithTheSystemParser) {
  constexpr std::string_view kPieces[] = {"", "1", "10000", "1.2.3.4"};
  constexpr std::size_t kCount = std::size(kPieces);
  std::string text;
  in6_addr address{};
  for (std::size_t length = 1; length <= 9; ++length) {
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < length; ++k) {
      combinations *= kCount;
    }
    for (std::size_t n = 0; n < combinations; ++n) {
      text.clear();
      for (std::size_t k = 0, rest = n; k < length; ++k, rest /= kCount) {
        if (k != 0) {
          text += ':';
        }
        text += kPieces[rest % kCount];
      }
      const bool expected = inet_pton(AF_INET6, text.c_str(), &address) == 1;
      if (IsIpv6Address(text) != expected) {
        ADD_FAILURE() << "\"" << text << "\": the system says " << expected;
        return;
      }
    }
  }
}

}  // namespace
}  // namespace Orvane::Http
