#pragma once
// Entity tags (RFC 7232, 2.3): the tag of a file, the reading of a tag list, the strong
// comparison.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/file_status.h"

namespace Orvane::StaticFiles {

// The strong tag of a file: "\"", the lowercase hexadecimal digits without leading zeros of
// T XOR L, "\""; T is the last-modified time (whole seconds) in 100-ns ticks since 1601-01-01
// UTC, L the length in bytes. Held in the value itself; nothing is allocated.
class EntityTag {
 public:
  static constexpr std::size_t kMaxLength = 18;  // two quotation marks around 16 digits

  EntityTag(Platform::FileTimeUtc lastModified, std::int64_t length) noexcept;

  // With its quotation marks, for instance "\"1d498c01db304d2\"".
  std::string_view Text() const noexcept { return {text_.data(), length_}; }

 private:
  std::array<char, kMaxLength> text_{};
  std::size_t length_ = 0;
};

// One tag as read from a request: Text is the opaque tag with its quotation marks, or "*".
struct EntityTagValue {
  std::string_view Text;
  bool Weak = false;  // written with "W/" before it

  bool IsAny() const noexcept { return Text == "*"; }
};

// Strong comparison (RFC 7232, 2.3.2): neither tag is weak and the texts, quotation marks
// included, are equal character by character. "*" is no tag here and matches nothing.
bool StrongEquals(EntityTagValue a, EntityTagValue b) noexcept;

// Exactly one entity tag (weak or strong, not "*"), with optional white space around it; the
// value of "If-Range" when it is not a date. False for anything else.
bool ReadEntityTag(std::string_view text, EntityTagValue& tag) noexcept;

// The tags of one line of "If-Match" or "If-None-Match", read leniently: at each position the
// reader takes "*", a quoted text (DQUOTE *etagc DQUOTE) or "W/" and a quoted text; where none
// of these starts, it skips one character and tries again. So separators, white space and
// stray text between the tags are passed over, and a line without a readable tag is empty.
// Views the text; nothing is allocated.
class EntityTagList {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = EntityTagValue;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    const EntityTagValue& operator*() const noexcept { return current_; }
    const EntityTagValue* operator->() const noexcept { return &current_; }
    Iterator& operator++() noexcept;
    void operator++(int) noexcept { ++*this; }
    bool operator==(std::default_sentinel_t) const noexcept { return done_; }

   private:
    friend class EntityTagList;
    explicit Iterator(std::string_view text) noexcept : rest_(text) { ++*this; }

    std::string_view rest_;
    EntityTagValue current_;
    bool done_ = false;
  };

  explicit EntityTagList(std::string_view text) noexcept : text_(text) {}

  Iterator begin() const noexcept { return Iterator(text_); }
  std::default_sentinel_t end() const noexcept { return {}; }
  bool empty() const noexcept { return begin() == end(); }

 private:
  std::string_view text_;
};

}  // namespace Orvane::StaticFiles
