/*
 * Resolves request paths to entries under a fixed root. The constructor normalises the root and
 * insists that it is a folder; lookups then pass through ApplyPathRule before they touch the disk.
 * Refusals come back as not-found entries rather than errors.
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
  // ApplyPathRule relies on the final separator: with the root "/srv/www" a plain prefix test
  // would also accept "/srv/www2/x".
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
  // Needed because ApplyPathRule would resolve an empty path to the root itself.
  if (subpath.empty()) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  std::optional<std::string> candidate = ApplyPathRule(root_, subpath);
  if (!candidate) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  // Judged from the name alone, so a dot-prefixed file is refused without a status query.
  if (HasFlag(filters_, ExclusionFilters::DotPrefixed) && Platform::FileName(*candidate).starts_with('.')) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  const Platform::FileStatus status = Platform::QueryFileStatus(*candidate);
  // Limited to regular files, so a folder's marks are ignored. A folder or a missing path goes on
  // to a PhysicalFileInfo whose Exists is false.
  if (status.IsRegularFile && ((HasFlag(filters_, ExclusionFilters::Hidden) && status.Hidden) ||
                               (HasFlag(filters_, ExclusionFilters::System) && status.System))) {
    return std::make_unique<NotFoundFileInfo>(std::string(subpath));
  }
  return std::make_unique<PhysicalFileInfo>(std::move(*candidate), status);
}

std::unique_ptr<IDirectoryContents> PhysicalFileProvider::GetDirectoryContents(std::string_view subpath) const {
  std::optional<std::string> directory = ApplyPathRule(root_, subpath);
  if (!directory || !Platform::QueryFileStatus(*directory).IsDirectory) {
    return std::make_unique<NotFoundDirectoryContents>();
  }
  return std::make_unique<PhysicalDirectoryContents>(std::move(*directory));
}

}  // namespace Orvane::FileProviders
