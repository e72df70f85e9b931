#pragma once
// A found file entry: a path inside the root and one snapshot of what was there at the lookup.

#include "fileproviders/i_file_info.h"

namespace Orvane::FileProviders {

class PhysicalFileInfo final : public IFileInfo {
 public:
  PhysicalFileInfo(std::string physicalPath, const Platform::FileStatus& status);

  bool Exists() const noexcept override { return status_.IsRegularFile; }
  std::int64_t Length() const noexcept override { return Exists() ? status_.Length : -1; }
  const std::string& PhysicalPath() const noexcept override { return physicalPath_; }
  const std::string& Name() const noexcept override { return name_; }
  Platform::FileTimeUtc LastModified() const noexcept override { return status_.LastWriteTime; }
  bool IsDirectory() const noexcept override { return status_.IsDirectory; }
  Platform::ReadStream CreateReadStream() const override { return Platform::ReadStream::Open(physicalPath_); }

 private:
  std::string physicalPath_;
  std::string name_;
  Platform::FileStatus status_;
};

}  // namespace Orvane::FileProviders
