#pragma once
// A found file entry: a path inside the root and one snapshot of what was there at the lookup.

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "fileproviders/i_file_info.h"

namespace Orvane::FileProviders {

class PhysicalFileProvider;

class PhysicalFileInfo final : public IFileInfo {
 public:
  PhysicalFileInfo(std::string physicalPath, const Platform::FileStatus& status);
  // An entry over no path: nothing exists there.
  PhysicalFileInfo() = default;

  bool Exists() const noexcept override { return status_.IsRegularFile; }
  std::int64_t Length() const noexcept override { return Exists() ? status_.Length : -1; }
  const std::string& PhysicalPath() const noexcept override { return physicalPath_; }
  const std::string& Name() const noexcept override { return name_; }
  Platform::FileTimeUtc LastModified() const noexcept override { return status_.LastWriteTime; }
  bool IsDirectory() const noexcept override { return status_.IsDirectory; }
  Platform::ReadStream CreateReadStream() const override { return Platform::ReadStream::Open(physicalPath_); }

  // A released entry is kept whole for its thread's next lookups, the room of its texts with
  // it, so that a warm thread's lookups allocate nothing.
  static void operator delete(PhysicalFileInfo* entry, std::destroying_delete_t) noexcept;

 private:
  friend class PhysicalFileProvider;

  // An entry that this thread released, or a new one, for the view to fill: it writes the path,
  // then Describe sets the rest.
  static std::unique_ptr<PhysicalFileInfo> Reuse();
  void Describe(std::string_view name, const Platform::FileStatus& status);

  std::string physicalPath_;
  std::string name_;
  Platform::FileStatus status_;
};

}  // namespace Orvane::FileProviders
