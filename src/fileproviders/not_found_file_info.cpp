/*
 * Makes opening a not-found entry throw the error built from the file-not-found code and name_.
 */
#include "fileproviders/not_found_file_info.h"

#include "platform/io_error.h"

namespace Orvane::FileProviders {

Platform::ReadStream NotFoundFileInfo::CreateReadStream() const {
  std::rethrow_exception(Platform::IoErrorFromCode(Platform::IoErrorCodes::FileNotFound, name_, {}));
}

}  // namespace Orvane::FileProviders
