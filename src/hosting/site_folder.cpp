/*
 * Resolves the content root first, because the web root is joined to it, and gives each folder its
 * own file provider. The content root must already exist, whereas a missing web root is created.
 */
#include "hosting/site_folder.h"

#include "core/errors.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/file_status.h"
#include "platform/path.h"

namespace Orvane::Hosting {

namespace {

constexpr std::string_view kContentRootParameter = "contentRootPath";

std::string ResolveContentRoot(std::string_view contentRoot) {
  std::string path;
  if (contentRoot.empty()) {
    path = Platform::ApplicationBaseDirectory();
  } else if (IsRootedContentRoot(contentRoot)) {
    path = contentRoot;
  } else {
    path = Platform::JoinPath(Platform::GetFullPath(Platform::ApplicationBaseDirectory()), contentRoot);
  }
  if (path.empty()) {
    throw Core::ArgumentException("A valid non-empty content root must be provided.",
                                  std::string(kContentRootParameter));
  }
  // A file at this path is refused like a missing one, since only a directory passes.
  if (!Platform::QueryFileStatus(path).IsDirectory) {
    throw Core::ArgumentException("The content root '" + path + "' does not exist.",
                                  std::string(kContentRootParameter));
  }
  return path;
}

}  // namespace

bool IsRootedContentRoot(std::string_view contentRoot) noexcept {
  if (contentRoot.empty()) {
    return false;
  }
  const char first = contentRoot[0];
  if (Platform::IsRequestPathSeparator(first)) {
    return true;
  }
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // Nothing is required after the colon, so "C:" and "C:site" both pass; a lone "C" fails the size
  // test before the second character is read.
  return letter && contentRoot.size() >= 2 && contentRoot[1] == ':';
}

SiteFolders ResolveSiteFolders(std::string_view contentRoot, std::string_view webRoot) {
  SiteFolders folders;
  folders.ContentRootPath = ResolveContentRoot(contentRoot);
  // The provider gets the absolute form, while ContentRootPath keeps the text as resolved, ".."
  // segments included.
  folders.ContentRootFileProvider = std::make_shared<FileProviders::PhysicalFileProvider>(
      Platform::GetFullPath(folders.ContentRootPath), FileProviders::ExclusionFilters::Sensitive);

  folders.WebRootPath = Platform::GetFullPath(Platform::JoinPath(folders.ContentRootPath, webRoot));
  // A path that cannot be queried counts as no folder; the creation then reports why.
  if (!Platform::QueryFileStatus(folders.WebRootPath).IsDirectory) {
    Platform::CreateDirectories(folders.WebRootPath);
  }
  // Built last, so the web root folder is already there when the provider is given its path.
  folders.WebRootFileProvider = std::make_shared<FileProviders::PhysicalFileProvider>(
      folders.WebRootPath, FileProviders::ExclusionFilters::Sensitive);
  return folders;
}

}  // namespace Orvane::Hosting
