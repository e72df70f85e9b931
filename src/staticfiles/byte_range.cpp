/*
 * Reads a range header in stages that share no state: ParseRange checks the syntax without knowing
 * the file, and NormalizeRange then fits the result to a length. The two ways to fail differ: an
 * empty optional means there is no range to apply, while Satisfiable false means a well-formed
 * range that selects no byte. IfRangeKeepsRange works apart from both and only says whether the
 * range still counts.
 */
#include "staticfiles/byte_range.h"

#include "core/text.h"
#include "http/header_names.h"
#include "http/header_syntax.h"
#include "http/http_date.h"
#include "staticfiles/entity_tag.h"
#include "staticfiles/single_header_value.h"

namespace Orvane::StaticFiles {

namespace {

// A decimal number of 1 to 19 digits (leading zeros count) that fits in 63 bits.
bool ReadNumber(std::string_view text, std::int64_t& value) noexcept {
  constexpr std::size_t kMaxDigits = 19;
  return text.size() <= kMaxDigits && Http::ParseDecimal(text, value);
}

}  // namespace

std::optional<RangeSpec> ParseRange(std::string_view value) noexcept {
  value = Http::TrimOws(value);
  // RFC 7233, 3.1: Range = byte-ranges-specifier / other-ranges-specifier, both unit "=" set.
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos || value.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view unit = Http::TrimOws(value.substr(0, equals));
  const std::string_view range = Http::TrimOws(value.substr(equals + 1));
  const std::size_t dash = range.find('-');
  if (!Http::IsToken(unit) || dash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view firstText = range.substr(0, dash);
  const std::string_view lastText = range.substr(dash + 1);
  RangeSpec spec;
  std::int64_t number = 0;
  if (!firstText.empty()) {
    if (!ReadNumber(firstText, number)) {
      return std::nullopt;
    }
    spec.First = number;
  }
  if (!lastText.empty()) {
    if (!ReadNumber(lastText, number)) {
      return std::nullopt;
    }
    spec.Last = number;
  }
  if (!spec.First && !spec.Last) {
    return std::nullopt;  // "-" alone
  }
  // Compared only when both ends are given, since a lone Last is a byte count. NormalizeRange
  // relies on this order and does not check it again.
  if (spec.First && spec.Last && *spec.First > *spec.Last) {
    return std::nullopt;  // RFC 7233, 2.1: last before first is invalid
  }
  return spec;
}

std::optional<RangeSpec> ReadRangeRequest(std::string_view method, const Http::RequestHeaders& headers) noexcept {
  // RFC 7233, 3.1: only GET takes a range; HEAD is answered whole.
  if (!Core::EqualsIgnoreCase(method, "GET")) {
    return std::nullopt;
  }
  // No line, an empty one (ParseRange reads no range in it) or several: no range request.
  const auto value = SingleHeaderValue(headers, Http::HeaderNames::Range);
  return value ? ParseRange(*value) : std::nullopt;
}

NormalizedRange NormalizeRange(const RangeSpec& range, std::int64_t length) noexcept {
  if (length <= 0) {
    return {};
  }
  // Tests presence, not value: "0-" has a First of 0 and belongs here, not with the suffixes.
  if (range.First) {
    if (*range.First >= length) {
      return {};
    }
    const std::int64_t last = range.Last && *range.Last < length ? *range.Last : length - 1;
    return {true, *range.First, last};
  }
  const std::int64_t suffix = range.Last.value_or(0);
  if (suffix <= 0) {
    return {};
  }
  // With length 1000, a suffix of 300 gives 700 to 999; one of 5000 is cut to 1000 and gives 0 to
  // 999, where the uncut count would make First negative.
  const std::int64_t count = suffix < length ? suffix : length;
  return {true, length - count, length - 1};
}

bool IfRangeKeepsRange(const Http::RequestHeaders& headers, std::string_view etag,
                       std::chrono::system_clock::time_point lastModified,
                       std::chrono::system_clock::time_point now) noexcept {
  const auto value = SingleHeaderValue(headers, Http::HeaderNames::IfRange);
  if (!value) {
    return true;
  }
  EntityTagValue tag;
  // The tag is tried first; a date such as "Wed, ..." starts with neither a quotation mark nor
  // "W/", so it falls through to the date reader.
  if (ReadEntityTag(*value, tag)) {
    return StrongEquals(tag, EntityTagValue{etag, false});
  }
  if (const auto date = Http::ParseHttpDate(*value, now)) {
    // HTTP dates carry whole seconds, so a lastModified with a fraction would be later than its
    // own date and lose the range.
    return lastModified <= *date;
  }
  return true;
}

}  // namespace Orvane::StaticFiles
