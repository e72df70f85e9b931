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
  // The folder path and each candidate are written into this thread's own text, which keeps
  // its room from request to request; nothing reads it once the next stage has been called.
  thread_local std::string folder;
  folder.assign(request.Path);
  if (!hasSlash) {
    folder += '/';
  }
  if (!fileProvider_->GetDirectoryContents(folder)->Exists()) {
    next_(context);
    return;
  }
  const std::size_t folderLength = folder.size();
  for (const std::string& name : options_.DefaultFileNames) {
    folder.resize(folderLength);
    folder += name;
    // A folder of that name is no file, so it is no default document.
    if (!fileProvider_->GetFileInfo(folder)->Exists()) {
      continue;
    }
    if (hasSlash) {
      // The name as listed, whatever its letter case on disk; the query stays as it is.
      request.Path += name;
      next_(context);
      return;
    }
    SetHeaderChecked(context.Response.Headers, Http::HeaderNames::Location,
                     DefaultFilesRedirectTarget(request.PathBase, request.Path, request.QueryString));
    context.Response.StatusCode = Http::StatusCodes::Status301MovedPermanently;
    return;
  }
  next_(context);
}

}  // namespace Orvane::StaticFiles
