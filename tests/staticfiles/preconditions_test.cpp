#include "staticfiles/preconditions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "http/http_date.h"
#include "staticfiles/entity_tag.h"
#include "staticfiles/last_modified.h"
#include "testing/request_headers.h"

namespace Orvane::StaticFiles {
namespace {

using namespace std::chrono;
using State = PreconditionState;
using Lines = Testing::HeaderLines;
using Testing::HeadersOf;

constexpr State U = State::Unspecified;
constexpr State NM = State::NotModified;
constexpr State SP = State::ShouldProcess;
constexpr State PF = State::PreconditionFailed;

// A 1,234-byte file last written at 2018-12-21 00:00:00.5 UTC, asked about a week later.
constexpr std::int64_t kDec21 = 131'898'240'000'000'000;
constexpr std::string_view kTag = "\"1d498c01db304d2\"";
constexpr std::string_view kWeakTag = "W/\"1d498c01db304d2\"";
constexpr std::string_view kAtLastModified = "Fri, 21 Dec 2018 00:00:00 GMT";
constexpr std::string_view kSecondBefore = "Thu, 20 Dec 2018 23:59:59 GMT";
constexpr std::string_view kSecondAfter = "Fri, 21 Dec 2018 00:00:01 GMT";
constexpr std::string_view kAtNow = "Fri, 28 Dec 2018 12:00:00 GMT";
constexpr std::string_view kSecondAfterNow = "Fri, 28 Dec 2018 12:00:01 GMT";
const system_clock::time_point kNow = sys_days{2018y / 12 / 28} + hours{12};

TEST(PreconditionsTest, EachHeaderByItselfAndCombined) {
  struct Row {
    const char* Name;
    Lines Headers;
    State IfMatch, IfNoneMatch, IfModifiedSince, IfUnmodifiedSince, Combined;
  };
  const Row rows[] = {
      {"none", {}, U, U, U, U, U},
      {"unrelated header", {{"ETag", kTag}, {"Range", "bytes=0-1"}}, U, U, U, U, U},
      // If-None-Match
      {"INM the tag", {{"If-None-Match", kTag}}, U, NM, U, U, NM},
      {"INM *", {{"If-None-Match", "*"}}, U, NM, U, U, NM},
      {"INM the tag marked weak", {{"If-None-Match", kWeakTag}}, U, SP, U, U, SP},
      {"INM unquoted word", {{"If-None-Match", "1d498c01db304d2"}}, U, U, U, U, U},
      {"INM empty", {{"If-None-Match", ""}}, U, U, U, U, U},
      {"INM another tag", {{"If-None-Match", "\"abc\""}}, U, SP, U, U, SP},
      {"INM in a list", {{"If-None-Match", "\"abc\", \"1d498c01db304d2\""}}, U, NM, U, U, NM},
      {"INM over two lines", {{"If-None-Match", "\"abc\""}, {"If-None-Match", kTag}}, U, NM, U, U, NM},
      {"INM a tagless line and a tag", {{"If-None-Match", "x"}, {"If-None-Match", "\"abc\""}}, U, SP, U, U, SP},
      {"INM name in another case", {{"if-NONE-match", kTag}}, U, NM, U, U, NM},
      {"INM the tag without quotes around part", {{"If-None-Match", "\"1d498c01db304d2"}}, U, U, U, U, U},
      // If-Match
      {"IM another tag", {{"If-Match", "\"abc\""}}, PF, U, U, U, PF},
      {"IM *", {{"If-Match", "*"}}, SP, U, U, U, SP},
      {"IM the tag", {{"If-Match", kTag}}, SP, U, U, U, SP},
      {"IM the tag marked weak", {{"If-Match", kWeakTag}}, PF, U, U, U, PF},
      {"IM unquoted word", {{"If-Match", "abc"}}, U, U, U, U, U},
      {"IM over two lines", {{"If-Match", "\"abc\""}, {"If-Match", kTag}}, SP, U, U, U, SP},
      // If-Modified-Since
      {"IMS at Last-Modified", {{"If-Modified-Since", kAtLastModified}}, U, U, NM, U, NM},
      {"IMS a second before", {{"If-Modified-Since", kSecondBefore}}, U, U, SP, U, SP},
      {"IMS a second after", {{"If-Modified-Since", kSecondAfter}}, U, U, NM, U, NM},
      {"IMS at now", {{"If-Modified-Since", kAtNow}}, U, U, NM, U, NM},
      {"IMS a second after now", {{"If-Modified-Since", kSecondAfterNow}}, U, U, U, U, U},
      {"IMS RFC 850 form", {{"If-Modified-Since", "Friday, 21-Dec-18 00:00:00 GMT"}}, U, U, NM, U, NM},
      {"IMS asctime form", {{"If-Modified-Since", "Thu Dec 20 23:59:59 2018"}}, U, U, SP, U, SP},
      {"IMS not a date", {{"If-Modified-Since", "yesterday"}}, U, U, U, U, U},
      {"IMS two lines",
       {{"If-Modified-Since", kAtLastModified}, {"If-Modified-Since", kAtLastModified}},
       U,
       U,
       U,
       U,
       U},
      // If-Unmodified-Since
      {"IUS at Last-Modified", {{"If-Unmodified-Since", kAtLastModified}}, U, U, U, SP, SP},
      {"IUS a second before", {{"If-Unmodified-Since", kSecondBefore}}, U, U, U, PF, PF},
      {"IUS at now", {{"If-Unmodified-Since", kAtNow}}, U, U, U, SP, SP},
      {"IUS a second after now", {{"If-Unmodified-Since", kSecondAfterNow}}, U, U, U, U, U},
      {"IUS not a date", {{"If-Unmodified-Since", "0"}}, U, U, U, U, U},
      // All four count; the largest state wins.
      {"INM the tag, IMS a second before",
       {{"If-None-Match", kTag}, {"If-Modified-Since", kSecondBefore}},
       U,
       NM,
       SP,
       U,
       SP},
      {"INM the tag, IMS at Last-Modified",
       {{"If-None-Match", kTag}, {"If-Modified-Since", kAtLastModified}},
       U,
       NM,
       NM,
       U,
       NM},
      {"IM the tag, IUS a second before",
       {{"If-Match", kTag}, {"If-Unmodified-Since", kSecondBefore}},
       SP,
       U,
       U,
       PF,
       PF},
      {"IM another tag, INM the tag", {{"If-Match", "\"abc\""}, {"If-None-Match", kTag}}, PF, NM, U, U, PF},
      {"all four",
       {{"If-Match", "*"},
        {"If-None-Match", kTag},
        {"If-Modified-Since", kAtLastModified},
        {"If-Unmodified-Since", kAtLastModified}},
       SP,
       NM,
       NM,
       SP,
       SP},
  };
  static_assert(U < NM && NM < SP && SP < PF);
  // What the stage hands in: the tag and the last-modified time of the file as it lies on disk.
  const Platform::FileTimeUtc lastModified = LastModifiedTime({kDec21 + 5'000'000});
  const EntityTag tag(lastModified, 1234);
  ASSERT_EQ(tag.Text(), kTag);
  const Validators validators{tag.Text(), ToSystemTime(lastModified)};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const Http::RequestHeaders headers = HeadersOf(row.Headers);
    EXPECT_EQ(EvaluateIfMatch(headers, validators.ETag), row.IfMatch);
    EXPECT_EQ(EvaluateIfNoneMatch(headers, validators.ETag), row.IfNoneMatch);
    EXPECT_EQ(EvaluateIfModifiedSince(headers, validators.LastModified, kNow), row.IfModifiedSince);
    EXPECT_EQ(EvaluateIfUnmodifiedSince(headers, validators.LastModified, kNow), row.IfUnmodifiedSince);
    const Preconditions all = EvaluatePreconditions(headers, validators, kNow);
    EXPECT_EQ(all.IfMatch, row.IfMatch);
    EXPECT_EQ(all.IfNoneMatch, row.IfNoneMatch);
    EXPECT_EQ(all.IfModifiedSince, row.IfModifiedSince);
    EXPECT_EQ(all.IfUnmodifiedSince, row.IfUnmodifiedSince);
    EXPECT_EQ(all.Combined(), row.Combined);
  }
}

TEST(PreconditionsTest, NowPlacesATwoDigitYear) {
  // "21-Dec-68" is 2068 both times: when asked in 2018 it is later than now and ignored; asked
  // in 2070 it is in the past and earlier than a file written in 2069.
  const Http::RequestHeaders headers = HeadersOf({{"If-Modified-Since", "Friday, 21-Dec-68 00:00:00 GMT"}});
  EXPECT_EQ(EvaluateIfModifiedSince(headers, sys_days{2018y / 12 / 21}, kNow), U);
  EXPECT_EQ(EvaluateIfModifiedSince(headers, sys_days{2069y / 1 / 1}, sys_days{2070y / 1 / 1}), SP);
}

}  // namespace
}  // namespace Orvane::StaticFiles
