/*
 * Reads the process's surroundings: its environment variables, its current directory and the
 * folder of its executable. The two path queries retry with a doubled buffer when the system's
 * answer does not fit, except on macOS, where the size for the executable path is asked for first.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/io_error.h"
#include "platform/path.h"

extern char** environ;

namespace Orvane::Platform {

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
  std::vector<std::pair<std::string, std::string>> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto eq = text.find('=');
    // Entries without "=" or with an empty name are skipped.
    if (eq == std::string_view::npos || eq == 0) {
      continue;
    }
    // Only the first "=" separates: "A=b=c" gives the name "A" and the value "b=c".
    result.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return result;
}

bool EnvironmentNamesEqual(std::string_view a, std::string_view b) noexcept { return a == b; }

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) {
      ThrowIoError(errno, {});
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ApplicationBaseDirectory() {
  std::string executable;
#if defined(__APPLE__)
  // With size 0 the first call fails but stores the length needed.
  std::uint32_t size = 0;
  ::_NSGetExecutablePath(nullptr, &size);
  executable.resize(size);
  if (::_NSGetExecutablePath(executable.data(), &size) != 0) {
    ThrowIoError(ENOENT, {});
  }
  executable.resize(std::strlen(executable.c_str()));
#else
  executable.resize(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
    if (length < 0) {
      ThrowIoError(errno, {});
    }
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // counts as cut off: 256 bytes read into 256 are read again into 512.
    if (static_cast<std::size_t>(length) < executable.size()) {
      executable.resize(static_cast<std::size_t>(length));
      break;
    }
    executable.resize(executable.size() * 2);
  }
#endif
  return WithTrailingSeparator(ParentPath(GetFullPath(executable)));
}

}  // namespace Orvane::Platform
