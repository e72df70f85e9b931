#pragma once
// The folder entry of a lookup that found no usable folder.

#include "fileproviders/i_directory_contents.h"

namespace Orvane::FileProviders {

class NotFoundDirectoryContents final : public IDirectoryContents {
 public:
  bool Exists() const noexcept override { return false; }
};

}  // namespace Orvane::FileProviders
