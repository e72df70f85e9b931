#include "staticfiles/default_files.h"

#include <cstdio>
#include <utility>

#include "core/errors.h"
#include "core/text.h"
#include "http/header_names.h"
#include "http/percent_coding.h"
#include "http/status_codes.h"

namespace Orvane::StaticFiles {

namespace {

bool IsGetOrHead(std::string_view method) noexcept {
  return Core::EqualsIgnoreCase(method, "GET") || Core::EqualsIgnoreCase(method, "HEAD");
}

bool EndsWithSlash(std::string_view path) noexcept { return !path.empty() && path.back() == '/'; }

// Cuts a path that the stage writes on back to its length, also when a lookup fails; once it
// has done so, or been told to keep the path, it leaves the path to the stages after it.
class PathGuard {
 public:
  PathGuard(std::string& path, std::size_t length) noexcept : path_(&path), length_(length) {}
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;
  ~PathGuard() { Restore(); }

  void Restore() noexcept {
    if (path_ != nullptr) {
      path_->resize(length_);
      path_ = nullptr;
    }
  }
  void Keep() noexcept { path_ = nullptr; }

 private:
  std::string* path_;
  std::size_t length_;
};

// A header value as this stage sets it holds only visible ASCII and SP (RFC 7230, 3.2.6,
// without obs-text). The server's own check also admits HT; the query of a redirect target,
// passed on as received, may hold HT, other control bytes or bytes of 0x80 and above, and
// setting such a value fails the request.
void SetHeaderChecked(Http::ResponseHeaders& headers, std::string_view name, std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(byte));
      throw Core::InvalidOperationException("Invalid non-ASCII or control character in header: " + std::string(code));
    }
  }
  headers.Set(name, value);
}

}  // namespace

std::string DefaultFilesRedirectTarget(std::string_view pathBase, std::string_view path, std::string_view query) {
  // The joined path drops the path's leading "/" when the base already ends in one.
  if (!pathBase.empty() && !path.empty() && pathBase.back() == '/' && path.front() == '/') {
    path.remove_prefix(1);
  }
  std::string target;
  target.reserve(pathBase.size() + path.size() + query.size() + 8);
  Http::AppendUriPath(pathBase, target);
  Http::AppendUriPath(path, target);
  target += '/';
  // The query as received, except "#", which would start a fragment in the reference.
  for (const char c : query) {
    if (c == '#') {
      target += "%23";
    } else {
      target += c;
    }
  }
  return target;
}

DefaultFilesStage::DefaultFilesStage(Http::RequestDelegate next,
                                     std::shared_ptr<const FileProviders::IFileProvider> webRootFileProvider,
                                     DefaultFilesOptions options)
    : next_(std::move(next)), options_(std::move(options)) {
  fileProvider_ = options_.FileProvider ? options_.FileProvider : std::move(webRootFileProvider);
  if (!fileProvider_) {
    throw Core::InvalidOperationException("Missing FileProvider.");
  }
}

void DefaultFilesStage::Invoke(Http::HttpContext& context) const {
  Http::HttpRequest& request = context.Request;
  if (!IsGetOrHead(request.Method)) {
    next_(context);
    return;
  }
  const bool hasSlash = EndsWithSlash(request.Path);
  // The folder path and each candidate are written onto the request's own path, whose text
  // keeps its room from request to request; the guard cuts it back to what it was before the
  // next stage or the redirect sees it, unless the rewrite keeps it.
  std::string& path = request.Path;
  PathGuard guard{path, path.size()};
  if (!hasSlash) {
    path += '/';
  }
  if (!fileProvider_->GetDirectoryContents(path)->Exists()) {
    guard.Restore();
    next_(context);
    return;
  }
  const std::size_t folderLength = path.size();
  for (const std::string& name : options_.DefaultFileNames) {
    path.resize(folderLength);
    path += name;
    // A folder of that name is no file, so it is no default document.
    if (!fileProvider_->GetFileInfo(path)->Exists()) {
      continue;
    }
    if (hasSlash) {
      // The path with the name as listed, whatever its letter case on disk; the query stays
      // as it is.
      guard.Keep();
      next_(context);
      return;
    }
    guard.Restore();
    SetHeaderChecked(context.Response.Headers, Http::HeaderNames::Location,
                     DefaultFilesRedirectTarget(request.PathBase, request.Path, request.QueryString));
    context.Response.StatusCode = Http::StatusCodes::Status301MovedPermanently;
    return;
  }
  guard.Restore();
  next_(context);
}

}  // namespace Orvane::StaticFiles
