#pragma once
// What a folder lookup yields. Only whether the folder is there is asked of it.

namespace Orvane::FileProviders {

class IDirectoryContents {
 public:
  virtual ~IDirectoryContents() = default;
  virtual bool Exists() const noexcept = 0;
};

}  // namespace Orvane::FileProviders
