#pragma once
// The conditional request headers of RFC 7232, each evaluated by itself against a file's
// validators.

#include <chrono>
#include <string_view>

#include "http/http_context.h"

namespace Orvane::StaticFiles {

// Ordered: the larger state wins when the four are combined.
enum class PreconditionState { Unspecified = 0, NotModified = 1, ShouldProcess = 2, PreconditionFailed = 3 };

// What the preconditions are checked against: the file's strong tag with its quotation marks
// and its last-modified time in whole seconds.
struct Validators {
  std::string_view ETag;
  std::chrono::system_clock::time_point LastModified;
};

// "If-Match" holding at least one tag: PreconditionFailed unless one tag is "*" or strongly
// equals the file's, then ShouldProcess. Every line of the header is read as part of one list.
PreconditionState EvaluateIfMatch(const Http::RequestHeaders& headers, std::string_view etag) noexcept;
// "If-None-Match" holding at least one tag: ShouldProcess unless one tag is "*" or strongly
// equals the file's, then NotModified. A weak tag never matches (strong comparison here too).
PreconditionState EvaluateIfNoneMatch(const Http::RequestHeaders& headers, std::string_view etag) noexcept;
// "If-Modified-Since" holding a date not later than `now`: ShouldProcess when the date is
// before the last-modified time, else NotModified (RFC 7232, 3.3).
PreconditionState EvaluateIfModifiedSince(const Http::RequestHeaders& headers,
                                          std::chrono::system_clock::time_point lastModified,
                                          std::chrono::system_clock::time_point now) noexcept;
// "If-Unmodified-Since" holding a date not later than `now`: ShouldProcess when the date is at
// or after the last-modified time, else PreconditionFailed (RFC 7232, 3.4).
PreconditionState EvaluateIfUnmodifiedSince(const Http::RequestHeaders& headers,
                                            std::chrono::system_clock::time_point lastModified,
                                            std::chrono::system_clock::time_point now) noexcept;

// The four states of one request.
struct Preconditions {
  PreconditionState IfMatch = PreconditionState::Unspecified;
  PreconditionState IfNoneMatch = PreconditionState::Unspecified;
  PreconditionState IfModifiedSince = PreconditionState::Unspecified;
  PreconditionState IfUnmodifiedSince = PreconditionState::Unspecified;

  // Unlike the order of RFC 7232, 6, all four count and the largest wins: an
  // "If-Unmodified-Since" can fail a request whose "If-Match" matches, and an
  // "If-Modified-Since" older than the file turns the 304 of a matching "If-None-Match" into a
  // full answer.
  PreconditionState Combined() const noexcept;
};

Preconditions EvaluatePreconditions(const Http::RequestHeaders& headers, const Validators& validators,
                                    std::chrono::system_clock::time_point now) noexcept;

}  // namespace Orvane::StaticFiles
