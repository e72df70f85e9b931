// The committed fuzz corpus of the path rule, replayed as an ordinary test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/path_rule_property.h"

namespace Orvane::FileProviders {
namespace {

// Feeds every file of the corpus folder, found relative to this source file, to the same property
// check that the fuzzer uses, under one fixed root.
TEST(PathRuleCorpusTest, EveryInputIsRefusedOrStaysInside) {
  const auto corpus = std::filesystem::path(__FILE__).parent_path() / "../../fuzz/corpus/path_rule";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  const std::string root = Platform::WithTrailingSeparator(Platform::GetFullPath("/srv/site/plix"));
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // Sized from the file and read in binary, so zero bytes and line ends reach the check
    // unchanged.
    std::string input(static_cast<std::size_t>(entry.file_size()), '\0');
    std::ifstream(entry.path(), std::ios::binary).read(input.data(), static_cast<std::streamsize>(input.size()));
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_TRUE(Fuzz::PathRuleHolds(root, input));
    ++inputs;
  }
  // An empty folder would otherwise pass without checking anything.
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace Orvane::FileProviders
