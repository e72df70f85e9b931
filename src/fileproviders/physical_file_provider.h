#pragma once
// The file view over one folder of the disk: every lookup stays inside its root.
//
// The view holds only its root and its exclusion rules, both fixed at creation, so lookups
// from any number of threads take no lock. Nothing is cached and nothing is watched: each
// lookup asks the file system afresh. A file lookup costs at most one status query; a folder
// lookup one, and one more at each call of its entry's Exists. No file is opened until an
// entry's CreateReadStream is called.

#include <memory>
#include <string>
#include <string_view>

#include "fileproviders/exclusion_filters.h"
#include "fileproviders/i_file_provider.h"

namespace Orvane::FileProviders {

class PhysicalFileProvider final : public IFileProvider {
 public:
  // `root` must be an absolute path (ArgumentException "The path must be absolute.", parameter
  // "root") of an existing folder (DirectoryNotFoundException whose message is the root).
  explicit PhysicalFileProvider(std::string_view root, ExclusionFilters filters = ExclusionFilters::Sensitive);

  // The root normalised into an absolute path, with one separator at its end.
  const std::string& Root() const noexcept { return root_; }
  ExclusionFilters Filters() const noexcept { return filters_; }

  // An empty path is no file; "/" passes and names the root, which is no file either. Only
  // the file's own name and marks count for the exclusion rules, not those of its folders.
  std::unique_ptr<IFileInfo> GetFileInfo(std::string_view subpath) const override;
  // An empty path names the root. No exclusion rule applies to folders.
  std::unique_ptr<IDirectoryContents> GetDirectoryContents(std::string_view subpath) const override;

 private:
  std::string root_;
  ExclusionFilters filters_;
};

}  // namespace Orvane::FileProviders
