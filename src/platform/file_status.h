#pragma once
// One status query of the file system: what is at a path, as one snapshot.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Orvane::Platform {

// A moment in UTC: 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
struct FileTimeUtc {
  std::int64_t Ticks = 0;
  auto operator<=>(const FileTimeUtc&) const = default;
};

struct FileStatus {
  bool Exists = false;       // something is there
  bool IsDirectory = false;  // and it is a folder
  bool IsRegularFile = false;
  std::int64_t Length = 0;  // bytes, for a file
  FileTimeUtc LastWriteTime;
  // The file system's hidden and system marks; always false where it has none (Linux, macOS).
  bool Hidden = false;
  bool System = false;
};

// Asks the file system once, following symbolic links. A path that cannot be queried (missing,
// refused, too long, holding a NUL) gives a status whose Exists is false.
FileStatus QueryFileStatus(std::string_view path) noexcept;

namespace Detail {
// The system's status query for a NUL-terminated path of `length` bytes without another NUL:
// false when it cannot be queried.
bool QueryNativeFileStatus(const char* path, std::size_t length, FileStatus& status);
}  // namespace Detail

// The last-write time of seconds and nanoseconds since 1970-01-01 UTC, held within the range
// of the type (a time stamp far beyond it is clamped, not wrapped).
FileTimeUtc FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) noexcept;

}  // namespace Orvane::Platform
