// The precondition evaluation over all four conditional headers. Whatever the lines, each
// state is one its header can reach and depends on that header's lines alone, the combined
// state is the largest of the four, and a header without a readable tag or a usable date
// counts as absent. Adding the file's own tag, or "*", to "If-Match" lets the request
// through and to "If-None-Match" makes it not modified; the file's tag made weak matches
// nothing; a second date line makes a date header absent; a date counts only when it is not
// later than now, and then by its order against the last-modified time.
//
// Input: one control byte (the file: its validators against the clock), then one header per
// line, the line's first byte picking the name and the rest being the value.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "fuzz_input.h"
#include "http/header_names.h"
#include "http/http_date.h"
#include "staticfiles/entity_tag.h"
#include "staticfiles/preconditions.h"

namespace Orvane::Fuzz {
namespace {

using namespace std::chrono;
using StaticFiles::PreconditionState;
namespace Names = Http::HeaderNames;

using HeaderLines = std::vector<std::pair<std::string_view, std::string_view>>;

// The names a line may have: the four in their spellings and letter cases, and one that no
// precondition reads.
constexpr std::array<std::string_view, 8> kNames = {
    Names::IfMatch,  Names::IfNoneMatch, Names::IfModifiedSince, Names::IfUnmodifiedSince,
    "if-none-match", "IF-MATCH",         "if-modified-since",    Names::IfRange};

struct File {
  system_clock::time_point LastModified;
  system_clock::time_point Now;
  std::int64_t Ticks;  // the last-modified time in 100-ns ticks since 1601, for the tag
  std::int64_t Length;
};

// 2018-12-21 00:00:00 UTC in ticks since 1601, and the same on the system clock.
constexpr std::int64_t kTicks2018 = 131'898'240'000'000'000;
const system_clock::time_point kTime2018 = sys_days{year{2018} / December / 21};

// An old file; one written this second; one written after now (a clock set back); one whose
// time is held at the clock's start.
File FileOf(std::uint8_t control) {
  switch (control & 3) {
    case 0:
      return {kTime2018, kTime2018 + days{2000}, kTicks2018, 1000};
    case 1:
      return {kTime2018, kTime2018, kTicks2018, 0};
    case 2:
      return {kTime2018, kTime2018 - seconds{1}, kTicks2018, 1234};
    default:
      return {system_clock::time_point::min(), kTime2018, 0, 1};
  }
}

Http::RequestHeaders HeadersOf(const HeaderLines& lines) {
  Http::RequestHeaders headers;
  for (const auto& [name, value] : lines) {
    headers.Add(name, value);
  }
  return headers;
}

HeaderLines Only(const HeaderLines& lines, std::string_view name) {
  HeaderLines only;
  for (const auto& line : lines) {
    if (Core::EqualsIgnoreCase(line.first, name)) {
      only.push_back(line);
    }
  }
  return only;
}

HeaderLines With(HeaderLines lines, std::string_view name, std::string_view value) {
  lines.emplace_back(name, value);
  return lines;
}

PreconditionState Evaluate(std::string_view name, const Http::RequestHeaders& headers, const File& file,
                           std::string_view etag) {
  if (name == Names::IfMatch) {
    return StaticFiles::EvaluateIfMatch(headers, etag);
  }
  if (name == Names::IfNoneMatch) {
    return StaticFiles::EvaluateIfNoneMatch(headers, etag);
  }
  if (name == Names::IfModifiedSince) {
    return StaticFiles::EvaluateIfModifiedSince(headers, file.LastModified, file.Now);
  }
  return StaticFiles::EvaluateIfUnmodifiedSince(headers, file.LastModified, file.Now);
}

PreconditionState Evaluate(std::string_view name, const HeaderLines& lines, const File& file, std::string_view etag) {
  return Evaluate(name, HeadersOf(lines), file, etag);
}

bool HasReadableTag(const HeaderLines& lines) {
  for (const auto& line : lines) {
    if (!StaticFiles::EntityTagList(line.second).empty()) {
      return true;
    }
  }
  return false;
}

void CheckTags(std::string_view name, const HeaderLines& lines, PreconditionState state, const File& file,
               std::string_view etag) {
  const bool ifMatch = name == Names::IfMatch;
  const PreconditionState matched = ifMatch ? PreconditionState::ShouldProcess : PreconditionState::NotModified;
  const PreconditionState missed = ifMatch ? PreconditionState::PreconditionFailed : PreconditionState::ShouldProcess;
  Check(state == PreconditionState::Unspecified || state == matched || state == missed,
        "a tag header's state is one it can reach");
  Check((state == PreconditionState::Unspecified) == !HasReadableTag(lines),
        "a tag header counts exactly when it holds a readable tag");
  Check(Evaluate(name, With(lines, name, etag), file, etag) == matched, "the file's own tag matches");
  Check(Evaluate(name, With(lines, name, "*"), file, etag) == matched, "* matches");
  const std::string weak = Joined({"W/", etag});
  Check(Evaluate(name, With(lines, name, weak), file, etag) == (state == matched ? matched : missed),
        "the file's tag made weak matches nothing");
}

void CheckDates(std::string_view name, const HeaderLines& lines, PreconditionState state, const File& file,
                std::string_view etag) {
  const bool modifiedSince = name == Names::IfModifiedSince;
  const PreconditionState later =
      modifiedSince ? PreconditionState::ShouldProcess : PreconditionState::PreconditionFailed;
  const PreconditionState notLater = modifiedSince ? PreconditionState::NotModified : PreconditionState::ShouldProcess;
  std::optional<system_clock::time_point> date;
  if (lines.size() == 1) {
    date = Http::ParseHttpDate(lines.front().second, file.Now);
  }
  if (!date || *date > file.Now) {
    Check(state == PreconditionState::Unspecified, "a date header without one usable date counts as absent");
  } else {
    Check(state == (file.LastModified > *date ? later : notLater), "a date counts by its order against the file's");
  }
  if (!lines.empty()) {
    Check(Evaluate(name, With(lines, name, lines.front().second), file, etag) == PreconditionState::Unspecified,
          "a second date line makes a date header absent");
  }
}

void CheckPreconditions(const HeaderLines& lines, const File& file) {
  const StaticFiles::EntityTag tag(Platform::FileTimeUtc{file.Ticks}, file.Length);
  const std::string_view etag = tag.Text();
  const Http::RequestHeaders headers = HeadersOf(lines);
  const StaticFiles::Preconditions all =
      StaticFiles::EvaluatePreconditions(headers, StaticFiles::Validators{etag, file.LastModified}, file.Now);
  const std::array<std::pair<std::string_view, PreconditionState>, 4> states = {{
      {Names::IfMatch, all.IfMatch},
      {Names::IfNoneMatch, all.IfNoneMatch},
      {Names::IfModifiedSince, all.IfModifiedSince},
      {Names::IfUnmodifiedSince, all.IfUnmodifiedSince},
  }};
  PreconditionState largest = PreconditionState::Unspecified;
  for (const auto& [name, state] : states) {
    const HeaderLines own = Only(lines, name);
    Check(Evaluate(name, headers, file, etag) == state, "the four states are those of the four headers");
    Check(Evaluate(name, own, file, etag) == state, "a state depends on its own header alone");
    if (name == Names::IfMatch || name == Names::IfNoneMatch) {
      CheckTags(name, own, state, file, etag);
    } else {
      CheckDates(name, own, state, file, etag);
    }
    largest = std::max(largest, state);
  }
  const PreconditionState combined = all.Combined();
  Check(combined == largest, "the combined state is the largest");
  Check(static_cast<int>(combined) >= 0 && static_cast<int>(combined) <= 3, "the combined state is a state");
}

}  // namespace
}  // namespace Orvane::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Orvane::Fuzz::FuzzInput input(data, size);
  const Orvane::Fuzz::File file = Orvane::Fuzz::FileOf(input.Byte());
  const std::vector<Orvane::Fuzz::ExactText> texts = Orvane::Fuzz::Lines(input.Rest());
  Orvane::Fuzz::HeaderLines lines;
  for (const Orvane::Fuzz::ExactText& text : texts) {
    std::string_view line = text.View();
    if (line.empty()) {
      continue;
    }
    const std::string_view name = Orvane::Fuzz::kNames[static_cast<unsigned char>(line.front()) % 8];
    line.remove_prefix(1);
    lines.emplace_back(name, line);
  }
  Orvane::Fuzz::CheckPreconditions(lines, file);
  return 0;
}
