/*
 * Tells whether the stored path is a folder now, by a new status query each call.
 */
#include "fileproviders/physical_directory_contents.h"

#include "platform/file_status.h"

namespace Orvane::FileProviders {

bool PhysicalDirectoryContents::Exists() const noexcept { return Platform::QueryFileStatus(directory_).IsDirectory; }

}  // namespace Orvane::FileProviders
