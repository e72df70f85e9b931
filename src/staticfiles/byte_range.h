#pragma once
// A single byte range of RFC 7233: reading "Range", normalising it against a file's length,
// and the "If-Range" decision.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "http/http_context.h"

namespace Orvane::StaticFiles {

// One range as written: first "-" last, first "-", or "-" suffix length.
struct RangeSpec {
  std::optional<std::int64_t> First;  // empty for a suffix
  std::optional<std::int64_t> Last;   // the suffix length when First is empty; empty for first "-"

  bool operator==(const RangeSpec&) const = default;
};

// The value of one "Range" line: unit "=" range, with optional white space around "=" and the
// unit any token. Numbers are decimal, at most 19 digits and at most 2^63 - 1; first greater
// than last is invalid. Empty for anything else, a list of ranges (any ",") included.
std::optional<RangeSpec> ParseRange(std::string_view value) noexcept;

// Whether the request is a range request, and its range: only GET (compared ignoring case),
// exactly one non-empty "Range" line, and a value that ParseRange reads. Several ranges, or
// several lines, are no range request, so the whole file is sent.
std::optional<RangeSpec> ReadRangeRequest(std::string_view method, const Http::RequestHeaders& headers) noexcept;

// A range against the file's length: the bytes First to Last, both included, or unsatisfiable.
struct NormalizedRange {
  bool Satisfiable = false;
  std::int64_t First = 0;
  std::int64_t Last = 0;

  std::int64_t Length() const noexcept { return Satisfiable ? Last - First + 1 : 0; }
  bool operator==(const NormalizedRange&) const = default;
};

// Every range of an empty file is unsatisfiable. first "-" [last]: a first at or beyond the
// length is unsatisfiable, a missing last or one beyond the end becomes the last byte;
// "-" suffix: 0 is unsatisfiable, otherwise the last min(suffix, length) bytes.
NormalizedRange NormalizeRange(const RangeSpec& range, std::int64_t length) noexcept;

// Whether "If-Range" lets a range request stand (RFC 7233, 3.2): a date keeps it when the
// last-modified time is not later than the date (not only when equal, as the RFC has it); an
// entity tag keeps it only when it strongly equals the file's tag. No header, several lines,
// or a value that is neither a date nor one entity tag keeps it (the header is ignored).
// `now` places a two-digit year.
bool IfRangeKeepsRange(const Http::RequestHeaders& headers, std::string_view etag,
                       std::chrono::system_clock::time_point lastModified,
                       std::chrono::system_clock::time_point now) noexcept;

}  // namespace Orvane::StaticFiles
