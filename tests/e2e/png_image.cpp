/*
 * Decodes a PNG file into one 32-bit value per pixel and counts the different values. ReadPng
 * first walks the chunks, checks their lengths and CRCs, takes the size from the header and joins
 * the image data, which is one zlib stream cut into pieces. It then inflates that stream in one go
 * and undoes the row filters from top to bottom, since a row is predicted from the finished row
 * above it. A check that fails returns through Fail, so the caller gets a whole image or none.
 */
#include "png_image.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace Orvane::Testing {

namespace {

constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Needs four readable bytes at p. They are widened before the shift, as a promoted int could not
// hold 0x80 or more shifted by 24. The bytes 00 00 01 2c give 300.
std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

std::optional<PngImage> Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) {
    *error = reason;
  }
  return std::nullopt;
}

// PNG, 9.4: the Paeth predictor picks whichever neighbour is nearest to a + b - c.
unsigned char Paeth(int a, int b, int c) {
  // The result can lie between -255 and 510, so it stays an int. With a = 50, b = 60 and c = 52, p
  // is 58, the distances are 8, 2 and 6, and b is chosen.
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  // Ties go to a, then b, then c; another order would decode some bytes differently from how they
  // were encoded.
  if (pa <= pb && pa <= pc) {
    return static_cast<unsigned char>(a);
  }
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

}  // namespace

std::optional<PngImage> ReadPng(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Fail(error, "cannot open " + path);
  }
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
    return Fail(error, "not a PNG file");
  }

  PngImage image;
  std::size_t channels = 0;
  std::vector<unsigned char> compressed;
  bool ended = false;
  for (std::size_t at = kSignature.size(); !ended;) {
    // A chunk has 12 bytes besides its data: length, type and CRC. The position never passes the
    // end of the file, so this subtraction cannot wrap, and once the check is done neither can the
    // one for the length below.
    if (file.size() - at < 12) {
      return Fail(error, "truncated chunk");
    }
    const std::uint32_t length = BigEndian32(&file[at]);
    if (length > file.size() - at - 12) {
      return Fail(error, "truncated chunk");
    }
    const unsigned char* type = &file[at + 4];
    const unsigned char* data = type + 4;
    // The CRC covers the chunk's type and data.
    const auto crc = crc32(0, type, static_cast<uInt>(length + 4));
    if (crc != BigEndian32(data + length)) {
      return Fail(error, "bad chunk CRC");
    }
    const std::string name(type, type + 4);
    if (name == "IHDR") {
      // This also guards the reads up to data[12] below.
      if (length != 13) {
        return Fail(error, "bad header");
      }
      image.width = BigEndian32(data);
      image.height = BigEndian32(data + 4);
      const int depth = data[8];
      const int colourType = data[9];
      const int interlace = data[12];
      if (depth != 8 || (colourType != 2 && colourType != 6) || interlace != 0) {
        return Fail(error, "only 8-bit non-interlaced RGB or RGBA is read");
      }
      if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        return Fail(error, "unreasonable size");
      }
      channels = colourType == 6 ? 4 : 3;
    } else if (name == "IDAT") {
      compressed.insert(compressed.end(), data, data + length);
    } else if (name == "IEND") {
      ended = true;
    }
    at += std::size_t{length} + 12;
  }
  // channels stays 0 until a header has been accepted, so it doubles as the sign that there was
  // one.
  if (channels == 0) {
    return Fail(error, "no header");
  }

  const std::size_t stride = image.width * channels;
  // One filter byte comes before each row: 48 RGB pixels have a stride of 144, and 48 such rows
  // need 145 * 48 = 6960 bytes.
  std::vector<unsigned char> raw((stride + 1) * image.height);
  uLongf rawLength = static_cast<uLongf>(raw.size());
  // rawLength goes in as the room available and comes back as the bytes written. Too much data
  // fails in uncompress, too little shows in the second comparison.
  if (uncompress(raw.data(), &rawLength, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
      rawLength != raw.size()) {
    return Fail(error, "bad image data");
  }

  // PNG, 9.2: each row starts with its filter type; the filters predict from the byte to the
  // left (a), the byte above (b) and the byte above-left (c), all of the unfiltered image.
  std::vector<unsigned char> previous(stride, 0);
  std::vector<unsigned char> row(stride);
  image.pixels.reserve(std::size_t{image.width} * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const unsigned char* line = &raw[y * (stride + 1)];
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // Left means the same channel one pixel earlier, already rebuilt in row. The first pixel has
      // no left neighbour and uses 0.
      const int a = i >= channels ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= channels ? previous[i - channels] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = Paeth(a, b, c);
          break;
        default:
          return Fail(error, "bad filter type");
      }
      // The sum wraps modulo 256, as the filters require: 250 + 10 is stored as 4.
      row[i] = static_cast<unsigned char>(line[1 + i] + predicted);
    }
    for (std::size_t x = 0; x < image.width; ++x) {
      const unsigned char* p = &row[x * channels];
      const std::uint32_t alpha = channels == 4 ? p[3] : 0xff;
      image.pixels.push_back(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | alpha);
    }
    // The finished row becomes the one above. The other buffer needs no clearing, because the next
    // pass reads a byte of row only after writing it.
    previous.swap(row);
  }
  return image;
}

std::size_t DistinctColours(const PngImage& image, std::size_t limit) {
  std::unordered_set<std::uint32_t> seen;
  for (const std::uint32_t pixel : image.pixels) {
    seen.insert(pixel);
    // Stopping here bounds the set, so a result equal to limit means that many or more.
    if (seen.size() >= limit) {
      break;
    }
  }
  return seen.size();
}

}  // namespace Orvane::Testing
