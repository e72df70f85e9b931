#pragma once
// A temporary folder for one test, removed with everything in it when the test ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "testing/unique_folder.h"

namespace Orvane::Testing {

// Whether the tests run on Windows, for the rows whose expected values differ there.
#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// A relative path written with "/" in the system's own form ("\\" between names on Windows).
inline std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') {
      c = static_cast<char>(std::filesystem::path::preferred_separator);
    }
  }
  return path;
}

// A path from UTF-8 text. A plain char string would be read byte by byte as Latin-1 letters
// by the Windows build's standard library, so a non-ASCII name would land on disk under another name.
inline std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

class TempFolder {
 public:
  TempFolder() {
    path_ = MakeUniqueFolder("orvane-");
    if (path_.empty()) {
      ADD_FAILURE() << "cannot make a temporary folder";
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    // Read-only folders left by a test would stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }

  // The folder's path, or a path below it, with the system's own separators ("a/b" becomes
  // "a\\b" on Windows).
  std::string Path(std::string_view relative = {}) const {
    return relative.empty() ? path_.string() : (path_ / Utf8Path(relative)).make_preferred().string();
  }

  std::string MakeFolder(std::string_view relative) const {
    std::filesystem::create_directories(path_ / Utf8Path(relative));
    return Path(relative);
  }

  std::string WriteFile(std::string_view relative, std::string_view content = {}) const {
    const auto file = path_ / Utf8Path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return Path(relative);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace Orvane::Testing
