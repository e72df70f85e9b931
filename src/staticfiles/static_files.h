#pragma once
// The static-file stage: a GET or HEAD of a file of the site whose extension the content-type
// table knows is answered with the file, a part of it or a bare status, with its validators,
// the conditional headers of RFC 7232 and a single byte range of RFC 7233. Every other request
// goes on unchanged.
//
// The stage keeps nothing between requests: each request it takes costs one lookup in the
// file view (one status query) and, for a body, one opening of the file. Its own work
// allocates nothing: the validators are formatted into fixed buffers, and the response's
// header slots and the body source's memory are reused from request to request.

#include <memory>

#include "fileproviders/i_file_provider.h"
#include "http/http_context.h"
#include "staticfiles/content_type_table.h"

namespace Orvane::StaticFiles {

class StaticFilesStage {
 public:
  // Builds the content-type table. Fails with InvalidOperationException "Missing
  // FileProvider." without a file view.
  StaticFilesStage(Http::RequestDelegate next, std::shared_ptr<const FileProviders::IFileProvider> webRootFileProvider);

  // Any number of requests at once: the stage only reads its table and its view.
  void Invoke(Http::HttpContext& context) const;

 private:
  Http::RequestDelegate next_;
  std::shared_ptr<const FileProviders::IFileProvider> fileProvider_;
  ContentTypeTable contentTypes_;
};

}  // namespace Orvane::StaticFiles
