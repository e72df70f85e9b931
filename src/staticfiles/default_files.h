#pragma once
// The default-document stage: a GET or HEAD of a folder that holds a default document is
// rewritten to that document (path ending in "/") or redirected with 301 to the path with the
// "/" (path without it). Every other request goes on unchanged; no folder is ever listed.
//
// The stage applies to every request path. It keeps nothing between requests: each GET or
// HEAD costs one folder lookup and, for a folder, up to one file lookup per default name.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fileproviders/i_file_provider.h"
#include "http/http_context.h"

namespace Orvane::StaticFiles {

struct DefaultFilesOptions {
  // None: the stage uses the web host's web-root file view.
  std::shared_ptr<const FileProviders::IFileProvider> FileProvider;
  // Looked for in this order; the first that exists wins.
  std::vector<std::string> DefaultFileNames = {"default.htm", "default.html", "index.htm", "index.html"};
};

// The "Location" of the redirect: the path base joined with the path, in URI form, then "/",
// then the query as received (with its "?") in which each "#" becomes "%23". The query is not
// otherwise encoded, so the result may hold bytes that no header value admits.
std::string DefaultFilesRedirectTarget(std::string_view pathBase, std::string_view path, std::string_view query);

class DefaultFilesStage {
 public:
  // Fails with InvalidOperationException "Missing FileProvider." when neither the settings
  // nor the host give a file view.
  DefaultFilesStage(Http::RequestDelegate next, std::shared_ptr<const FileProviders::IFileProvider> webRootFileProvider,
                    DefaultFilesOptions options);

  void Invoke(Http::HttpContext& context) const;

 private:
  Http::RequestDelegate next_;
  std::shared_ptr<const FileProviders::IFileProvider> fileProvider_;
  DefaultFilesOptions options_;
};

}  // namespace Orvane::StaticFiles
