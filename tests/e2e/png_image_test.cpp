#include "png_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testing/temp_folder.h"

namespace Orvane::Testing {
namespace {

const std::string kLogo = std::string(ORVANE_E2E_FIXTURES) + "/site/logo.png";

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The site's logo: a 48 x 48 orange square in a 4-pixel dark frame, its rows stored with each
// of the five filter types in turn.
TEST(PngImage, ReadsEveryFilterType) {
  std::string error;
  const auto image = ReadPng(kLogo, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 48u);
  EXPECT_EQ(image->height, 48u);
  const std::uint32_t dark = 0x1b1b1bff;
  const std::uint32_t orange = 0xe8730cff;
  for (std::uint32_t y = 0; y < 48; ++y) {
    SCOPED_TRACE(y);
    for (const std::uint32_t x : {0u, 3u, 4u, 24u, 43u, 44u, 47u}) {
      const bool frame = x < 4 || x >= 44 || y < 4 || y >= 44;
      EXPECT_EQ(image->At(x, y), frame ? dark : orange) << "x " << x;
    }
  }
  EXPECT_EQ(DistinctColours(*image), 2u);
}

TEST(PngImage, DamagedFilesAreRefused) {
  const std::string logo = ReadWhole(kLogo);
  std::string flipped = logo;
  flipped[logo.size() - 20] ^= 0x01;  // inside the image data: its CRC no longer matches
  const struct {
    const char* name;
    std::string content;
  } rows[] = {
      {"empty", ""},
      {"not a PNG", "<!DOCTYPE html>"},
      {"signature alone", logo.substr(0, 8)},
      {"cut short", logo.substr(0, logo.size() / 2)},
      {"a flipped bit", flipped},
  };
  TempFolder folder;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    EXPECT_FALSE(ReadPng(folder.WriteFile("image.png", row.content), &error));
    EXPECT_NE(error, "");
  }
  std::string error;
  EXPECT_FALSE(ReadPng(folder.Path("missing.png"), &error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace Orvane::Testing
