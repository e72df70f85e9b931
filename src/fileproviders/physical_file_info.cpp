/*
 * Builds file entries either whole through the constructor or in two steps, Reuse then Describe,
 * with deleted entries going back to their thread's store.
 */
#include "fileproviders/physical_file_info.h"

#include "core/kept_objects.h"
#include "platform/path.h"

namespace Orvane::FileProviders {

namespace {
// Released entries, whole, for this thread's next lookups.
thread_local Core::KeptObjects<PhysicalFileInfo> kept;
}  // namespace

// The name is taken from the member, initialised first by declaration order; the parameter has
// already been moved from.
PhysicalFileInfo::PhysicalFileInfo(std::string physicalPath, const Platform::FileStatus& status)
    : physicalPath_(std::move(physicalPath)), name_(Platform::FileName(physicalPath_)), status_(status) {}

void PhysicalFileInfo::operator delete(PhysicalFileInfo* entry, std::destroying_delete_t) noexcept {
  kept.Release(entry);
}

std::unique_ptr<PhysicalFileInfo> PhysicalFileInfo::Reuse() {
  return std::unique_ptr<PhysicalFileInfo>(kept.TakeOrMake());
}

// Overwrites both leftovers of a recycled entry.
void PhysicalFileInfo::Describe(std::string_view name, const Platform::FileStatus& status) {
  name_.assign(name);
  status_ = status;
}

}  // namespace Orvane::FileProviders
