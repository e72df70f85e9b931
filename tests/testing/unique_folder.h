#pragma once
// A new, empty folder under the system's temporary folder, with a name no one else has.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace Orvane::Testing {

// The new folder's path, or an empty path when none could be made.
inline std::filesystem::path MakeUniqueFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    return {};
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / (prefix + std::to_string(random()));
    // create_directory makes the folder only when nothing is there: a name taken meanwhile
    // by someone else is never shared.
    if (std::filesystem::create_directory(candidate, error)) {
      return candidate;
    }
  }
  return {};
}

}  // namespace Orvane::Testing
