// The entity-tag readers and the tag of a file. Whatever the text, the list reader ends, and
// every tag it yields lies inside the text, after the one before it, and is "*" or a quoted
// run of tag characters, weak exactly when "W/" stands right before it; the single-tag reader
// accepts a text only when the list reader finds that one tag in it. The tag of a file, with
// its time and length from the input's first sixteen bytes, is a strong tag of lowercase hex
// digits without leading zeros that spells the time XOR the length, and both readers give it
// back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.h"
#include "staticfiles/entity_tag.h"

namespace Orvane::Fuzz {
namespace {

using StaticFiles::EntityTagList;
using StaticFiles::EntityTagValue;

// etagc (RFC 7232, 2.3): "!", "#" to "~", and obs-text.
bool IsEtagChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == 0x21 || (b >= 0x23 && b != 0x7F);
}

bool IsQuotedTag(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    return false;
  }
  for (const char c : text.substr(1, text.size() - 2)) {
    if (!IsEtagChar(c)) {
      return false;
    }
  }
  return true;
}

// Checks every tag of the list and returns how many there are.
std::size_t CheckList(const ExactText& text) {
  const std::string_view all = text.View();
  const char* end = all.data();  // where the previous tag ended
  std::size_t count = 0;
  for (const EntityTagValue& tag : EntityTagList(all)) {
    Check(text.Holds(tag.Text), "a listed tag lies inside the text");
    const std::size_t prefix = tag.Weak ? 2 : 0;
    Check(tag.Text.data() >= end && static_cast<std::size_t>(tag.Text.data() - end) >= prefix,
          "listed tags follow each other without overlapping");
    if (!tag.IsAny()) {
      const bool afterWeakMark = tag.Text.data() - all.data() >= 2 && std::string_view(tag.Text.data() - 2, 2) == "W/";
      Check(tag.Weak == afterWeakMark, "a quoted tag is weak exactly when W/ stands right before it");
    }
    Check(tag.IsAny() ? !tag.Weak : IsQuotedTag(tag.Text), "a listed tag is * or a quoted tag");
    end = tag.Text.data() + tag.Text.size();
    ++count;
  }
  return count;
}

void CheckSingle(const ExactText& text) {
  EntityTagValue tag;
  if (!StaticFiles::ReadEntityTag(text.View(), tag)) {
    return;
  }
  Check(text.Holds(tag.Text) && IsQuotedTag(tag.Text), "a single tag is a quoted tag inside the text");
  std::size_t count = 0;
  for (const EntityTagValue& listed : EntityTagList(text.View())) {
    Check(listed.Text.data() == tag.Text.data() && listed.Text.size() == tag.Text.size() && listed.Weak == tag.Weak,
          "the list reader finds the single tag");
    ++count;
  }
  Check(count == 1, "the list reader finds exactly the single tag");
  Check(StaticFiles::StrongEquals(tag, tag) == !tag.Weak, "a strong tag equals itself, a weak one nothing");
}

void CheckFileTag(std::int64_t ticks, std::int64_t length) {
  const StaticFiles::EntityTag etag(Platform::FileTimeUtc{ticks}, length);
  const std::string_view text = etag.Text();
  Check(text.size() >= 3 && text.size() <= StaticFiles::EntityTag::kMaxLength && IsQuotedTag(text),
        "a file's tag is a quoted tag of one to sixteen digits");
  const std::string_view digits = text.substr(1, text.size() - 2);
  Check(digits.size() == 1 || digits.front() != '0', "a file's tag has no leading zeros");
  std::uint64_t value = 0;
  for (const char c : digits) {
    Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "a file's tag holds lowercase hex digits");
    value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  Check(value == (static_cast<std::uint64_t>(ticks) ^ static_cast<std::uint64_t>(length)),
        "a file's tag spells the time XOR the length");
  const ExactText copy(text);
  EntityTagValue read;
  Check(StaticFiles::ReadEntityTag(copy.View(), read) && !read.Weak && read.Text == text, "a file's tag reads back");
  Check(StaticFiles::StrongEquals(read, EntityTagValue{text, false}), "a file's tag strongly equals itself");
  Check(CheckList(copy) == 1, "a file's tag is a list of one");
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Orvane::Fuzz::ExactText text(std::string_view(reinterpret_cast<const char*>(data), size));
  Orvane::Fuzz::CheckList(text);
  Orvane::Fuzz::CheckSingle(text);
  Orvane::Fuzz::FuzzInput input(data, size);
  const std::int64_t ticks = input.Signed();
  Orvane::Fuzz::CheckFileTag(ticks, input.Signed());
  return 0;
}
