#include "platform/file_status.h"

#include <limits>
#include <string>

namespace Orvane::Platform {

FileStatus QueryFileStatus(std::string_view path) noexcept {
  FileStatus status;
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return status;
  }
  // The system wants the path NUL-terminated: a usual one is copied onto the stack.
  char local[1024];
  try {
    bool known = false;
    if (path.size() < sizeof local) {
      path.copy(local, path.size());
      local[path.size()] = '\0';
      known = Detail::QueryNativeFileStatus(local, path.size(), status);
    } else {
      const std::string text(path);
      known = Detail::QueryNativeFileStatus(text.c_str(), text.size(), status);
    }
    if (!known) {
      status = FileStatus{};
    }
  } catch (...) {
    status = FileStatus{};  // out of memory for the path text: cannot be queried
  }
  return status;
}

FileTimeUtc FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) noexcept {
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The spare second leaves room for the nanosecond part, so the sum below cannot overflow for
  // nanoseconds within one second. The lower bound mirrors it around 1601.
  constexpr std::int64_t kMaxSeconds = kMax / kTicksPerSecond - kUnixEpochSeconds - 1;
  constexpr std::int64_t kMinSeconds = -kMaxSeconds - 2 * kUnixEpochSeconds;
  if (seconds > kMaxSeconds) {
    return {kMax};
  }
  if (seconds < kMinSeconds) {
    return {-kMax};
  }
  return {(seconds + kUnixEpochSeconds) * kTicksPerSecond + nanoseconds / 100};
}

}  // namespace Orvane::Platform
