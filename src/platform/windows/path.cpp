#include "platform/path.h"

#include <windows.h>

#include "platform/io_error.h"
#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

namespace {
bool IsDriveLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

bool IsPathFullyQualified(std::string_view path) noexcept {
  if (path.size() >= 2 && IsDirectorySeparator(path[0]) && IsDirectorySeparator(path[1])) {
    return true;  // "\\server\share" and the extended "\\?\" forms
  }
  // "C:file" depends on the drive's current directory and "\dir" on the current drive, so neither
  // counts as fully qualified.
  return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsDirectorySeparator(path[2]);
}

std::size_t RootLength(std::string_view path) noexcept {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    return path.size() >= 3 && IsDirectorySeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsDirectorySeparator(path[0]) && IsDirectorySeparator(path[1])) {
    // "\\?\C:\", "\\?\UNC\server\share\", "\\server\share\": the prefix, then two segments
    // for a share or one for a drive.
    std::size_t position = 2;
    int segments = 2;
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && IsDirectorySeparator(path[3])) {
      position = 4;
      const bool unc = path.size() >= 8 && (path.substr(4, 4) == "UNC\\" || path.substr(4, 4) == "unc\\");
      if (unc) {
        position = 8;
      } else {
        segments = 1;
      }
    }
    // Each pass skips one segment and the separator after it. For "\\server\share\x" the position
    // goes from 2 to 9 and then to 15; for "\\?\C:\x" it goes from 4 to 7. A path that ends early
    // is root throughout.
    for (; segments > 0 && position < path.size(); --segments) {
      while (position < path.size() && !IsDirectorySeparator(path[position])) {
        ++position;
      }
      if (position < path.size()) {
        ++position;
      }
    }
    return position;
  }
  return path.size() >= 1 && IsDirectorySeparator(path[0]) ? 1 : 0;
}

std::string GetFullPath(std::string_view path) {
  const std::wstring wide = Widen(path);
  DWORD size = MAX_PATH;
  std::wstring full;
  for (;;) {
    full.resize(size);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0) {
      ThrowIoError(LastNativeError(), path);
    }
    if (length < size) {
      full.resize(length);
      return Narrow(full);
    }
    // When the buffer is too small, the returned length includes the terminating NUL, so it is the
    // size to retry with. The loop covers a current directory that grows in between.
    size = length;
  }
}

// The system's own normalisation decides here: it also drops trailing dots and blanks of names
// and maps device names, which no rule of the text alone foresees.
void JoinUnderRoot(std::string_view root, std::string_view rest, std::string& out) {
  std::string joined(root);
  for (const char c : rest) {
    joined += IsRequestPathSeparator(c) ? kDirectorySeparator : c;
  }
  out = GetFullPath(joined);
}

}  // namespace Orvane::Platform
