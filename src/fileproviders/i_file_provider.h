#pragma once
// A read-only view of files and folders, looked up by path text.

#include <memory>
#include <string_view>

#include "fileproviders/i_directory_contents.h"
#include "fileproviders/i_file_info.h"

namespace Orvane::FileProviders {

class IFileProvider {
 public:
  virtual ~IFileProvider() = default;
  // Never fails: whatever cannot be used yields an entry whose Exists is false.
  virtual std::unique_ptr<IFileInfo> GetFileInfo(std::string_view subpath) const = 0;
  virtual std::unique_ptr<IDirectoryContents> GetDirectoryContents(std::string_view subpath) const = 0;
};

}  // namespace Orvane::FileProviders
