/*
 * Fills a file entry; physicalPath_ is declared before name_, so it is already set when the name
 * is cut from it.
 */
#include "fileproviders/physical_file_info.h"

#include "platform/path.h"

namespace Orvane::FileProviders {

PhysicalFileInfo::PhysicalFileInfo(std::string physicalPath, const Platform::FileStatus& status)
    : physicalPath_(std::move(physicalPath)), name_(Platform::FileName(physicalPath_)), status_(status) {}

}  // namespace Orvane::FileProviders
