#pragma once
// What a file lookup yields.

#include <cstdint>
#include <string>

#include "platform/file_status.h"
#include "platform/read_stream.h"

namespace Orvane::FileProviders {

class IFileInfo {
 public:
  virtual ~IFileInfo() = default;
  // A regular file is there (not a folder, not nothing).
  virtual bool Exists() const noexcept = 0;
  // The size in bytes; -1 when there is no file.
  virtual std::int64_t Length() const noexcept = 0;
  // The normalised absolute path; empty for a not-found entry.
  virtual const std::string& PhysicalPath() const noexcept = 0;
  // The text after the path's last separator.
  virtual const std::string& Name() const noexcept = 0;
  // The last-write time in UTC.
  virtual Platform::FileTimeUtc LastModified() const noexcept = 0;
  virtual bool IsDirectory() const noexcept = 0;
  // Opens the file for reading; fails by the error table when it can no longer be opened.
  virtual Platform::ReadStream CreateReadStream() const = 0;
};

}  // namespace Orvane::FileProviders
