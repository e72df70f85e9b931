#include "fileproviders/not_found_directory_contents.h"

#include "core/kept_objects.h"

namespace Orvane::FileProviders {

namespace {
// Released entries, whole, for this thread's next lookups.
thread_local Core::KeptObjects<NotFoundDirectoryContents> kept;
}  // namespace

std::unique_ptr<NotFoundDirectoryContents> NotFoundDirectoryContents::Reuse() {
  return std::unique_ptr<NotFoundDirectoryContents>(kept.TakeOrMake());
}

void NotFoundDirectoryContents::operator delete(NotFoundDirectoryContents* entry, std::destroying_delete_t) noexcept {
  kept.Release(entry);
}

}  // namespace Orvane::FileProviders
