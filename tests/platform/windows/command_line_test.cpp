// The arguments come from the wide command line, without the program's own name.

#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Orvane::Platform {
namespace {

TEST(CommandLineTest, TheProcessArgumentsWithoutTheProgramName) {
  // The test runner starts this process with its filter argument; the name of the program
  // itself never shows.
  const std::vector<std::string> args = CommandLineArguments(0, nullptr);
  ASSERT_FALSE(args.empty());
  EXPECT_TRUE(std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg.starts_with("--gtest"); }));
  for (const std::string& arg : args) {
    EXPECT_EQ(arg.find("orvane_platform_tests"), std::string::npos) << arg;
  }
}

}  // namespace
}  // namespace Orvane::Platform
