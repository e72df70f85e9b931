#pragma once
// A found folder entry. Unlike a file entry it keeps no snapshot: Exists asks the file system
// at each call whether a folder is still there.

#include <memory>
#include <new>
#include <string>

#include "fileproviders/i_directory_contents.h"

namespace Orvane::FileProviders {

class PhysicalFileProvider;

class PhysicalDirectoryContents final : public IDirectoryContents {
 public:
  explicit PhysicalDirectoryContents(std::string directory) : directory_(std::move(directory)) {}
  PhysicalDirectoryContents() = default;

  bool Exists() const noexcept override;
  const std::string& PhysicalPath() const noexcept { return directory_; }

  // A released entry is kept whole for its thread's next lookups, the room of its texts with
  // it, so that a warm thread's lookups allocate nothing.
  static void operator delete(PhysicalDirectoryContents* entry, std::destroying_delete_t) noexcept;

 private:
  friend class PhysicalFileProvider;

  // An entry that this thread released, or a new one, whose path the view writes.
  static std::unique_ptr<PhysicalDirectoryContents> Reuse();

  std::string directory_;
};

}  // namespace Orvane::FileProviders
