#pragma once
// A small PNG reader for the end-to-end tests: enough to tell whether a browser's screenshot
// shows anything at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvane::Testing {

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, each 0xRRGGBBAA

  std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

// Reads an 8-bit, non-interlaced truecolour PNG with or without alpha (what a browser's
// screenshot is); nullopt with the reason in `error` for anything else or a damaged file.
std::optional<PngImage> ReadPng(const std::string& path, std::string* error = nullptr);

// The number of different pixel values, counted up to `limit`.
std::size_t DistinctColours(const PngImage& image, std::size_t limit = 1000);

}  // namespace Orvane::Testing
