// The range reader, its normalising and the "If-Range" decision. Whatever the text, a range
// read holds non-negative numbers, first not after last, and reads back from its plain
// spelling; blanks around the value change nothing. Normalised against any length it lies
// within [0, length), is unsatisfiable for an empty file, keeps a first byte as asked and ends
// a suffix at the last byte. A request has a range only for GET with exactly one "Range"
// line. "If-Range" drops a range only for a date or a tag it reads, never for anything else.
//
// Input: one control byte (bit 0: HEAD instead of GET; bits 1 and 2: how "Range" is spelt),
// eight bytes of file length, then the header values, one per line.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "fuzz_input.h"
#include "http/header_names.h"
#include "http/http_date.h"
#include "staticfiles/byte_range.h"
#include "staticfiles/entity_tag.h"

namespace Orvane::Fuzz {
namespace {

using namespace std::chrono;
using StaticFiles::NormalizedRange;
using StaticFiles::RangeSpec;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

void CheckNormalized(const RangeSpec& spec, std::int64_t length) {
  const NormalizedRange range = StaticFiles::NormalizeRange(spec, length);
  if (!range.Satisfiable) {
    Check(range.Length() == 0, "an unsatisfiable range has no bytes");
  } else {
    Check(length > 0, "no range of an empty file is satisfiable");
    Check(range.First >= 0 && range.First <= range.Last && range.Last < length, "a range lies within the file");
    Check(range.Length() == range.Last - range.First + 1, "a range's size counts its bytes");
  }
  if (length <= 0) {
    Check(!range.Satisfiable, "no range of an empty file is satisfiable");
    return;
  }
  if (spec.First) {
    Check(range.Satisfiable == (*spec.First < length), "a first byte inside the file satisfies");
    if (range.Satisfiable) {
      Check(range.First == *spec.First, "a range starts at its first byte");
      Check(range.Last == std::min(spec.Last.value_or(kMax), length - 1),
            "a range ends at its last byte or the file's");
    }
  } else {
    Check(range.Satisfiable == (*spec.Last > 0), "a suffix of at least one byte satisfies");
    if (range.Satisfiable) {
      Check(range.Last == length - 1, "a suffix ends at the file's last byte");
      Check(range.Length() == std::min(*spec.Last, length), "a suffix is as long as asked, or the file");
    }
  }
}

std::string Spelling(const RangeSpec& spec) {
  std::string text = "bytes=";
  if (spec.First) {
    text += std::to_string(*spec.First);
  }
  text += '-';
  if (spec.Last) {
    text += std::to_string(*spec.Last);
  }
  return text;
}

void CheckRange(const ExactText& value, std::int64_t length) {
  const std::optional<RangeSpec> spec = StaticFiles::ParseRange(value.View());
  const ExactText padded(Joined({" \t", value.View(), "\t "}));
  Check(StaticFiles::ParseRange(padded.View()) == spec, "blanks around the range change nothing");
  if (!spec) {
    return;
  }
  Check(value.View().find(',') == std::string_view::npos, "a list of ranges is no range");
  Check(spec->First || spec->Last, "a range has a first byte or a suffix");
  Check(spec->First.value_or(0) >= 0 && spec->Last.value_or(0) >= 0, "a range's numbers are not negative");
  Check(!spec->First || !spec->Last || *spec->First <= *spec->Last, "a range's first byte is not after its last");
  const ExactText plain(Spelling(*spec));
  Check(StaticFiles::ParseRange(plain.View()) == spec, "a range reads back from its plain spelling");

  // Around the range's own numbers too, where its edges meet the file's.
  const std::int64_t last = spec->Last.value_or(0);
  const std::array<std::int64_t, 7> lengths = {
      length, length & 0xFFFF, 0, 1, kMax, spec->First.value_or(0), last < kMax ? last + 1 : kMax};
  for (const std::int64_t each : lengths) {
    CheckNormalized(*spec, each);
  }
}

void CheckRequest(const std::vector<ExactText>& lines, bool head, std::string_view name) {
  Http::RequestHeaders headers;
  for (const ExactText& line : lines) {
    headers.Add(name, line.View());
  }
  const std::optional<RangeSpec> spec = StaticFiles::ReadRangeRequest(head ? "HEAD" : "GET", headers);
  const bool isRange = Core::EqualsIgnoreCase(name, Http::HeaderNames::Range);
  if (head || !isRange || lines.size() != 1) {
    Check(!spec, "only GET with one Range line has a range");
    return;
  }
  Check(spec == StaticFiles::ParseRange(lines.front().View()), "a range request has the range of its one line");
}

// The file's own validators keep a range, and what differs from them drops it: checked once.
void CheckIfRangeValidators(std::string_view etag, system_clock::time_point lastModified,
                            system_clock::time_point now) {
  const auto keepsWith = [&](const std::string& text) {
    const ExactText exact(text);
    Http::RequestHeaders one;
    one.Add(Http::HeaderNames::IfRange, exact.View());
    return StaticFiles::IfRangeKeepsRange(one, etag, lastModified, now);
  };
  Check(keepsWith(std::string(etag)), "the file's tag keeps a range");
  Check(!keepsWith(Joined({"W/", etag})), "the file's tag made weak drops a range");
  Check(keepsWith(Http::FormatHttpDate(lastModified)), "the file's date keeps a range");
  Check(!keepsWith(Http::FormatHttpDate(lastModified - seconds{1})), "an earlier date drops a range");
}

void CheckIfRange(const std::vector<ExactText>& lines) {
  // A file last written at 2018-12-21 00:00:00 UTC, 1,000 bytes long.
  const system_clock::time_point lastModified = sys_days{year{2018} / December / 21};
  const system_clock::time_point now = sys_days{year{2025} / June / 15};
  const StaticFiles::EntityTag etag(Platform::FileTimeUtc{131'898'240'000'000'000}, 1000);
  static const bool checked = (CheckIfRangeValidators(etag.Text(), lastModified, now), true);
  (void)checked;
  Http::RequestHeaders headers;
  for (const ExactText& line : lines) {
    headers.Add(Http::HeaderNames::IfRange, line.View());
  }
  const bool keeps = StaticFiles::IfRangeKeepsRange(headers, etag.Text(), lastModified, now);
  if (lines.size() != 1) {
    Check(keeps, "several If-Range lines are ignored");
    return;
  }
  const std::string_view value = lines.front().View();
  StaticFiles::EntityTagValue tag;
  const bool isTag = StaticFiles::ReadEntityTag(value, tag);
  if (!keeps) {
    Check(isTag || Http::ParseHttpDate(value, now), "only a tag or a date drops a range");
  } else if (isTag) {
    Check(StaticFiles::StrongEquals(tag, {etag.Text(), false}), "a tag that keeps a range is the file's");
  }
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Orvane::Fuzz::FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const std::int64_t length = input.Signed();
  const std::vector<Orvane::Fuzz::ExactText> lines = Orvane::Fuzz::Lines(input.Rest());
  constexpr std::array<std::string_view, 4> kNames = {"Range", "range", "RANGE", "Ranges"};
  for (const Orvane::Fuzz::ExactText& line : lines) {
    Orvane::Fuzz::CheckRange(line, length);
  }
  Orvane::Fuzz::CheckRequest(lines, (control & 1) != 0, kNames[(control >> 1) & 3]);
  Orvane::Fuzz::CheckIfRange(lines);
  return 0;
}
