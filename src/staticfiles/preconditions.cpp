#include "staticfiles/preconditions.h"

#include <algorithm>
#include <optional>

#include "core/text.h"
#include "http/header_names.h"
#include "http/http_date.h"
#include "staticfiles/entity_tag.h"
#include "staticfiles/single_header_value.h"

namespace Orvane::StaticFiles {

namespace {

using std::chrono::system_clock;

enum class TagMatch { Absent, NoMatch, Match };

// Every line of the header is read as part of one comma-separated list (RFC 7230, 3.2.2); a
// list without one readable tag counts as absent.
TagMatch MatchTagList(const Http::RequestHeaders& headers, std::string_view name, std::string_view etag) noexcept {
  const EntityTagValue fileTag{etag, false};
  TagMatch result = TagMatch::Absent;
  for (const Http::HeaderField& field : headers) {
    if (!Core::EqualsIgnoreCase(field.Name, name)) {
      continue;
    }
    for (const EntityTagValue& tag : EntityTagList(field.Value)) {
      if (tag.IsAny() || StrongEquals(tag, fileTag)) {
        return TagMatch::Match;
      }
      result = TagMatch::NoMatch;
    }
  }
  return result;
}

PreconditionState StateOf(TagMatch match, PreconditionState noMatch, PreconditionState matched) noexcept {
  return match == TagMatch::Absent ? PreconditionState::Unspecified : (match == TagMatch::Match ? matched : noMatch);
}

// The header's date when its one line holds a valid date not later than now (RFC 7232, 3.3: a
// date later than the server's time is ignored); several lines count as absent.
std::optional<system_clock::time_point> ReadPastDate(const Http::RequestHeaders& headers, std::string_view name,
                                                     system_clock::time_point now) noexcept {
  const auto value = SingleHeaderValue(headers, name);
  if (!value) {
    return std::nullopt;
  }
  const auto date = Http::ParseHttpDate(*value, now);
  if (!date || *date > now) {
    return std::nullopt;
  }
  return date;
}

}  // namespace

PreconditionState EvaluateIfMatch(const Http::RequestHeaders& headers, std::string_view etag) noexcept {
  return StateOf(MatchTagList(headers, Http::HeaderNames::IfMatch, etag), PreconditionState::PreconditionFailed,
                 PreconditionState::ShouldProcess);
}

PreconditionState EvaluateIfNoneMatch(const Http::RequestHeaders& headers, std::string_view etag) noexcept {
  return StateOf(MatchTagList(headers, Http::HeaderNames::IfNoneMatch, etag), PreconditionState::ShouldProcess,
                 PreconditionState::NotModified);
}

PreconditionState EvaluateIfModifiedSince(const Http::RequestHeaders& headers, system_clock::time_point lastModified,
                                          system_clock::time_point now) noexcept {
  const auto date = ReadPastDate(headers, Http::HeaderNames::IfModifiedSince, now);
  if (!date) {
    return PreconditionState::Unspecified;
  }
  return *date < lastModified ? PreconditionState::ShouldProcess : PreconditionState::NotModified;
}

PreconditionState EvaluateIfUnmodifiedSince(const Http::RequestHeaders& headers, system_clock::time_point lastModified,
                                            system_clock::time_point now) noexcept {
  const auto date = ReadPastDate(headers, Http::HeaderNames::IfUnmodifiedSince, now);
  if (!date) {
    return PreconditionState::Unspecified;
  }
  return *date >= lastModified ? PreconditionState::ShouldProcess : PreconditionState::PreconditionFailed;
}

PreconditionState Preconditions::Combined() const noexcept {
  return std::max({IfMatch, IfNoneMatch, IfModifiedSince, IfUnmodifiedSince});
}

Preconditions EvaluatePreconditions(const Http::RequestHeaders& headers, const Validators& validators,
                                    system_clock::time_point now) noexcept {
  return Preconditions{
      EvaluateIfMatch(headers, validators.ETag),
      EvaluateIfNoneMatch(headers, validators.ETag),
      EvaluateIfModifiedSince(headers, validators.LastModified, now),
      EvaluateIfUnmodifiedSince(headers, validators.LastModified, now),
  };
}

}  // namespace Orvane::StaticFiles
