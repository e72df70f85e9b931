#pragma once
// A found folder entry. Unlike a file entry it keeps no snapshot: Exists asks the file system
// at each call whether a folder is still there.

#include <string>

#include "fileproviders/i_directory_contents.h"

namespace Orvane::FileProviders {

class PhysicalDirectoryContents final : public IDirectoryContents {
 public:
  explicit PhysicalDirectoryContents(std::string directory) : directory_(std::move(directory)) {}

  bool Exists() const noexcept override;
  const std::string& PhysicalPath() const noexcept { return directory_; }

 private:
  std::string directory_;
};

}  // namespace Orvane::FileProviders
