/*
 * Checks a folder entry against the disk at each call and recycles entries per thread: deleting
 * one stores it, and Reuse hands it out again.
 */
#include "fileproviders/physical_directory_contents.h"

#include "core/kept_objects.h"
#include "platform/file_status.h"

namespace Orvane::FileProviders {

namespace {
// Released entries, whole, for this thread's next lookups.
thread_local Core::KeptObjects<PhysicalDirectoryContents> kept;
}  // namespace

bool PhysicalDirectoryContents::Exists() const noexcept { return Platform::QueryFileStatus(directory_).IsDirectory; }

// No destructor runs before this, so a kept entry retains its old path until the next lookup
// overwrites it.
void PhysicalDirectoryContents::operator delete(PhysicalDirectoryContents* entry, std::destroying_delete_t) noexcept {
  kept.Release(entry);
}

std::unique_ptr<PhysicalDirectoryContents> PhysicalDirectoryContents::Reuse() {
  return std::unique_ptr<PhysicalDirectoryContents>(kept.TakeOrMake());
}

}  // namespace Orvane::FileProviders
