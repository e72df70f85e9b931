#pragma once
// The site's folders, resolved once while the web host is built: the content root, and under
// it the web root, created when it is missing, with the file views over both.

#include <memory>
#include <string>
#include <string_view>

#include "fileproviders/physical_file_provider.h"

namespace Orvane::Hosting {

struct SiteFolders {
  // The content root exactly as resolved: a rooted value unchanged, not normalised and without
  // a separator appended.
  std::string ContentRootPath;
  std::shared_ptr<FileProviders::PhysicalFileProvider> ContentRootFileProvider;
  // The content root joined with the web root value and normalised into an absolute path.
  std::string WebRootPath;
  std::shared_ptr<FileProviders::PhysicalFileProvider> WebRootFileProvider;
};

// Whether a content root value is taken as it is: it begins with "/" or "\", or with a drive
// letter and ":". The same text test on every system.
bool IsRootedContentRoot(std::string_view contentRoot) noexcept;

// Resolves the values of the host settings "contentRoot" and "webroot":
//  - the content root: empty gives the program's base folder; a rooted value stands as it is;
//    any other is joined to the base folder. Empty, or no folder there: ArgumentException
//    (parameter "contentRootPath");
//  - the web root: made absolute under the content root, and created with every missing
//    folder above it when no folder is there. A file in the way, a refusal of the system or a
//    path too long fails by the error table (see Platform::CreateDirectories);
//  - both file views, with all three exclusion rules.
SiteFolders ResolveSiteFolders(std::string_view contentRoot, std::string_view webRoot);

}  // namespace Orvane::Hosting
