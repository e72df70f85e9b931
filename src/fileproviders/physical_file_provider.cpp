/*
 * Turns a request path into a file or folder entry under a fixed root. Each lookup borrows a
 * recycled entry, lets the path rule write into it, then queries the disk. A refusal returns a
 * not-found entry instead, and the borrowed one goes back to the thread's store as it leaves
 * scope.
 */
#include "fileproviders/physical_file_provider.h"

#include "core/errors.h"
#include "fileproviders/not_found_directory_contents.h"
#include "fileproviders/not_found_file_info.h"
#include "fileproviders/path_rule.h"
#include "fileproviders/physical_directory_contents.h"
#include "fileproviders/physical_file_info.h"
#include "platform/file_status.h"
#include "platform/path.h"

namespace Orvane::FileProviders {

namespace {

std::string AbsoluteRoot(std::string_view root) {
  if (!Platform::IsPathFullyQualified(root)) {
    throw Core::ArgumentException("The path must be absolute.", "root");
  }
  // The path rule compares prefixes, so the final separator matters: "/srv/www" would also match
  // "/srv/www2/x", while "/srv/www/" does not.
  return Platform::WithTrailingSeparator(Platform::GetFullPath(root));
}

}  // namespace

PhysicalFileProvider::PhysicalFileProvider(std::string_view root, ExclusionFilters filters)
    : root_(AbsoluteRoot(root)), filters_(filters) {
  if (!Platform::QueryFileStatus(root_).IsDirectory) {
    throw Core::DirectoryNotFoundException(root_);
  }
}

std::unique_ptr<IFileInfo> PhysicalFileProvider::GetFileInfo(std::string_view subpath) const {
  // The path rule would accept an empty path as the root itself, so it is turned away here.
  if (subpath.empty()) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  // The candidate's path is written straight into the entry's own text.
  std::unique_ptr<PhysicalFileInfo> entry = PhysicalFileInfo::Reuse();
  const std::string& candidate = entry->physicalPath_;
  if (!ApplyPathRule(root_, subpath, entry->physicalPath_)) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  // A view into the entry's own path, which must stay unchanged until Describe has copied the
  // name.
  const std::string_view name = Platform::FileName(candidate);
  if (HasFlag(filters_, ExclusionFilters::DotPrefixed) && name.starts_with('.')) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  const Platform::FileStatus status = Platform::QueryFileStatus(candidate);
  // Folders and missing paths skip these marks and still get a described entry, whose Exists is
  // false.
  if (status.IsRegularFile && ((HasFlag(filters_, ExclusionFilters::Hidden) && status.Hidden) ||
                               (HasFlag(filters_, ExclusionFilters::System) && status.System))) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  entry->Describe(name, status);
  return entry;
}

std::unique_ptr<IDirectoryContents> PhysicalFileProvider::GetDirectoryContents(std::string_view subpath) const {
  std::unique_ptr<PhysicalDirectoryContents> entry = PhysicalDirectoryContents::Reuse();
  // The order matters: after a refusal the path text is unusable and must not be queried.
  if (!ApplyPathRule(root_, subpath, entry->directory_) || !Platform::QueryFileStatus(entry->directory_).IsDirectory) {
    return NotFoundDirectoryContents::Reuse();
  }
  return entry;
}

}  // namespace Orvane::FileProviders
