#include "staticfiles/entity_tag.h"

#include "http/header_syntax.h"

namespace Orvane::StaticFiles {

namespace {

// etagc = %x21 / %x23-7E / obs-text (RFC 7232, 2.3): visible characters but DQUOTE.
constexpr bool IsEtagChar(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return u == 0x21 || (u >= 0x23 && u != 0x7F);
}

// The length of the opaque tag (DQUOTE *etagc DQUOTE) that `text` starts with, or 0.
std::size_t OpaqueTagLength(std::string_view text) noexcept {
  if (text.empty() || text.front() != '"') {
    return 0;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') {
      return i + 1;
    }
    if (!IsEtagChar(text[i])) {
      return 0;
    }
  }
  return 0;
}

// The entity tag that `text` starts with: its length, or 0 when none starts there.
std::size_t ReadTagAt(std::string_view text, EntityTagValue& tag) noexcept {
  const bool weak = text.starts_with("W/");
  const std::string_view opaque = weak ? text.substr(2) : text;
  const std::size_t length = OpaqueTagLength(opaque);
  if (length == 0) {
    return 0;
  }
  tag = EntityTagValue{opaque.substr(0, length), weak};
  return length + (weak ? 2 : 0);
}

}  // namespace

EntityTag::EntityTag(Platform::FileTimeUtc lastModified, std::int64_t length) noexcept {
  constexpr std::string_view kDigits = "0123456789abcdef";
  auto value = static_cast<std::uint64_t>(lastModified.Ticks) ^ static_cast<std::uint64_t>(length);
  std::size_t count = 1;
  for (auto rest = value >> 4; rest != 0; rest >>= 4) {
    ++count;
  }
  text_[0] = '"';
  for (std::size_t i = count; i > 0; --i, value >>= 4) {
    text_[i] = kDigits[value & 0xF];
  }
  text_[count + 1] = '"';
  length_ = count + 2;
}

bool StrongEquals(EntityTagValue a, EntityTagValue b) noexcept {
  return !a.Weak && !b.Weak && !a.IsAny() && !b.IsAny() && a.Text == b.Text;
}

bool ReadEntityTag(std::string_view text, EntityTagValue& tag) noexcept {
  text = Http::TrimOws(text);
  EntityTagValue read;
  if (text.empty() || ReadTagAt(text, read) != text.size()) {
    return false;
  }
  tag = read;
  return true;
}

EntityTagList::Iterator& EntityTagList::Iterator::operator++() noexcept {
  while (!rest_.empty()) {
    if (rest_.front() == '*') {
      current_ = EntityTagValue{rest_.substr(0, 1), false};
      rest_.remove_prefix(1);
      return *this;
    }
    if (const std::size_t length = ReadTagAt(rest_, current_); length != 0) {
      rest_.remove_prefix(length);
      return *this;
    }
    rest_.remove_prefix(1);  // no tag starts here: try from the next character
  }
  done_ = true;
  return *this;
}

}  // namespace Orvane::StaticFiles
