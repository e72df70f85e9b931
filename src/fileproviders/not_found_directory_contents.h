#pragma once
// The folder entry of a lookup that found no usable folder.

#include <memory>
#include <new>

#include "fileproviders/i_directory_contents.h"

namespace Orvane::FileProviders {

class NotFoundDirectoryContents final : public IDirectoryContents {
 public:
  NotFoundDirectoryContents() = default;

  bool Exists() const noexcept override { return false; }

  // An entry that this thread released, or a new one; a released one is kept for the thread's
  // next lookups, so that a warm thread's lookups allocate nothing.
  static std::unique_ptr<NotFoundDirectoryContents> Reuse();
  static void operator delete(NotFoundDirectoryContents* entry, std::destroying_delete_t) noexcept;
};

}  // namespace Orvane::FileProviders
