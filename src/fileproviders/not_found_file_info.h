#pragma once
// The file entry of a lookup that found nothing usable.

#include <string>

#include "fileproviders/i_file_info.h"

namespace Orvane::FileProviders {

class NotFoundFileInfo final : public IFileInfo {
 public:
  explicit NotFoundFileInfo(std::string name) : name_(std::move(name)) {}

  bool Exists() const noexcept override { return false; }
  std::int64_t Length() const noexcept override { return -1; }
  const std::string& PhysicalPath() const noexcept override { return physicalPath_; }
  const std::string& Name() const noexcept override { return name_; }
  Platform::FileTimeUtc LastModified() const noexcept override { return {}; }
  bool IsDirectory() const noexcept override { return false; }
  // Fails with FileNotFoundException naming the path that was asked for.
  Platform::ReadStream CreateReadStream() const override;

 private:
  std::string name_;
  std::string physicalPath_;
};

}  // namespace Orvane::FileProviders
