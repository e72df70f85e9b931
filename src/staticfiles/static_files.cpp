#include "staticfiles/static_files.h"

#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "http/header_names.h"
#include "http/http_date.h"
#include "http/status_codes.h"
#include "staticfiles/byte_range.h"
#include "staticfiles/entity_tag.h"
#include "staticfiles/file_body_source.h"
#include "staticfiles/last_modified.h"
#include "staticfiles/preconditions.h"

namespace Orvane::StaticFiles {

namespace {

namespace Names = Http::HeaderNames;
namespace Status = Http::StatusCodes;
using std::chrono::system_clock;

// "bytes first-last/length", or "bytes */length" for an unsatisfiable range (RFC 7233, 4.2).
class ContentRangeText {
 public:
  ContentRangeText(const NormalizedRange& range, std::int64_t length) noexcept {
    Append(Http::HeaderValues::Bytes);
    Append(" ");
    if (range.Satisfiable) {
      Append(range.First);
      Append("-");
      Append(range.Last);
    } else {
      Append("*");
    }
    Append("/");
    Append(length);
  }
  std::string_view View() const noexcept { return {text_, length_}; }

 private:
  void Append(std::string_view part) noexcept {
    part.copy(text_ + length_, part.size());
    length_ += part.size();
  }
  void Append(std::int64_t value) noexcept {
    length_ = static_cast<std::size_t>(std::to_chars(text_ + length_, text_ + sizeof text_, value).ptr - text_);
  }

  // "bytes ", three numbers of at most 19 digits (an int64_t) and the "-" and "/" between them.
  static constexpr std::size_t kMaxLength = 6 + 3 * 19 + 2;
  char text_[kMaxLength];
  std::size_t length_ = 0;
};

// The type and the validators: what 200, 206 and 304 carry beside their own headers.
struct FileHeaders {
  std::string_view ContentType;
  std::string_view LastModified;
  std::string_view ETag;

  void SetOn(Http::ResponseHeaders& headers) const {
    headers.Set(Names::ContentType, ContentType);
    headers.Set(Names::LastModified, LastModified);
    headers.Set(Names::ETag, ETag);
    headers.Set(Names::AcceptRanges, Http::HeaderValues::Bytes);
  }
};

}  // namespace

StaticFilesStage::StaticFilesStage(Http::RequestDelegate next,
                                   std::shared_ptr<const FileProviders::IFileProvider> webRootFileProvider)
    : next_(std::move(next)), fileProvider_(std::move(webRootFileProvider)) {
  if (!fileProvider_) {
    throw Core::InvalidOperationException("Missing FileProvider.");
  }
}

void StaticFilesStage::Invoke(Http::HttpContext& context) const {
  const Http::HttpRequest& request = context.Request;
  Http::HttpResponse& response = context.Response;
  const bool isGet = Core::EqualsIgnoreCase(request.Method, "GET");
  const bool isHead = !isGet && Core::EqualsIgnoreCase(request.Method, "HEAD");
  if (!isGet && !isHead) {
    next_(context);
    return;
  }
  // The path as the server decoded it (or as the default-document stage rewrote it); the
  // query plays no part. No table key ends in "/", so a folder path goes on here.
  const std::string_view contentType = contentTypes_.Find(request.Path);
  if (contentType.empty()) {
    Core::Log::Write(Core::LogLevel::Debug, 0, "The request path has no content type that is served.");
    next_(context);
    return;
  }
  const std::unique_ptr<FileProviders::IFileInfo> info = fileProvider_->GetFileInfo(request.Path);
  if (!info->Exists()) {
    Core::Log::Write(Core::LogLevel::Debug, 0, "The request path does not match an existing file.");
    next_(context);
    return;
  }

  const std::int64_t length = info->Length();
  const Platform::FileTimeUtc lastModified = LastModifiedTime(info->LastModified());
  const system_clock::time_point lastModifiedTime = ToSystemTime(lastModified);
  const EntityTag etag(lastModified, length);
  const system_clock::time_point now = system_clock::now();

  const Preconditions preconditions =
      EvaluatePreconditions(request.Headers, Validators{etag.Text(), lastModifiedTime}, now);
  std::optional<RangeSpec> range = ReadRangeRequest(request.Method, request.Headers);
  if (range && !IfRangeKeepsRange(request.Headers, etag.Text(), lastModifiedTime, now)) {
    range.reset();
  }

  std::array<char, Http::kHttpDateLength> lastModifiedText;
  const FileHeaders file{contentType, Http::FormatHttpDate(lastModifiedTime, lastModifiedText), etag.Text()};

  switch (preconditions.Combined()) {
    case PreconditionState::NotModified:
      Core::Log::Write(Core::LogLevel::Information, 0, "The file was not modified.");
      file.SetOn(response.Headers);
      response.StatusCode = Status::Status304NotModified;
      return;
    case PreconditionState::PreconditionFailed:
      Core::Log::Write(Core::LogLevel::Information, 0, "Precondition failed.");
      response.StatusCode = Status::Status412PreconditionFailed;
      return;
    case PreconditionState::Unspecified:
    case PreconditionState::ShouldProcess:
      break;
  }

  // The whole file, or the one range of it; a range request is never a HEAD's.
  std::int64_t first = 0;
  std::int64_t count = length;
  std::size_t readSize = kWholeFileReadSize;
  int status = Status::Status200OK;
  if (range) {
    const NormalizedRange normalized = NormalizeRange(*range, length);
    const ContentRangeText contentRange(normalized, length);
    response.Headers.Set(Names::ContentRange, contentRange.View());
    if (!normalized.Satisfiable) {
      Core::Log::Write(Core::LogLevel::Information, 0, "The range is not satisfiable.");
      response.StatusCode = Status::Status416RangeNotSatisfiable;
      return;
    }
    first = normalized.First;
    count = normalized.Length();
    readSize = kRangeReadSize;
    status = Status::Status206PartialContent;
  }
  file.SetOn(response.Headers);
  response.ContentLength = count;
  response.StatusCode = status;
  if (isHead) {
    Core::Log::Write(Core::LogLevel::Information, 0, "Answering with the file's headers.");
    return;
  }

  std::optional<Platform::ReadStream> stream;
  try {
    stream.emplace(info->CreateReadStream());
  } catch (const Core::FileNotFoundException&) {
    // Gone between the lookup and the opening: as if it had never been found.
    Core::Log::Write(Core::LogLevel::Debug, 0, "The file was removed before it could be opened.",
                     std::current_exception());
    response.Clear();
    next_(context);
    return;
  }
  // Any other failure to open leaves the stage: nothing is sent yet, so the server answers 500.
  Core::Log::Write(Core::LogLevel::Information, 0, range ? "Sending a range of the file." : "Sending the file.");
  if (count > 0) {
    response.SetBody(std::make_unique<FileBodySource>(std::move(*stream), first, count, readSize, context));
  }
}

}  // namespace Orvane::StaticFiles
