#pragma once
// What the fuzz targets share: the check that stops a run, and the pieces a target cuts its
// input into. Every piece that a reader gets is copied into an allocation of exactly its size,
// so that a read one byte past its end is caught by AddressSanitizer instead of landing on
// the next piece.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Fuzz {

// Stops the run when a property does not hold; `what` names the property in the report.
inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// A text of its own, in an allocation of exactly its size.
class ExactText {
 public:
  explicit ExactText(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
    if (size_ != 0) {
      std::memcpy(bytes_.get(), text.data(), size_);
    }
  }
  std::string_view View() const noexcept { return {bytes_.get(), size_}; }
  // Whether `part` lies within this text.
  bool Holds(std::string_view part) const noexcept {
    return part.data() >= bytes_.get() && part.data() + part.size() <= bytes_.get() + size_;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// The input read from the front: fixed-size numbers first, then the rest as text. Reads past
// the end give zeros, so that every input is usable.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) noexcept : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() noexcept {
    if (rest_.empty()) {
      return 0;
    }
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  // Eight bytes, little-endian.
  std::uint64_t Word() noexcept {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    }
    return value;
  }
  std::int64_t Signed() noexcept { return static_cast<std::int64_t>(Word()); }
  std::string_view Rest() const noexcept { return rest_; }

 private:
  std::string_view rest_;
};

// The parts one after the other. (Appending, unlike "a" + std::string(b), draws no false
// -Wrestrict warning from g++ 12.)
inline std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text.append(part);
  }
  return text;
}

// The text cut at each "\n" into its lines (the last one may be empty), each an exact copy.
inline std::vector<ExactText> Lines(std::string_view text) {
  std::vector<ExactText> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      return lines;
    }
    text.remove_prefix(end + 1);
  }
}

}  // namespace Orvane::Fuzz
