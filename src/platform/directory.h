#pragma once
// Folder creation.

#include <string_view>

namespace Orvane::Platform {

// Creates the folder at the absolute path `path` with every missing folder above it, from the
// top down; an existing folder is left as it is. Fails by the error table with `path`, or,
// when a file stands where a folder must go, with code 183 and that file's path. Folders
// created before the failure stay.
void CreateDirectories(std::string_view path);

// Creates one folder whose parent exists: 0, or the system's error code.
int CreateSingleDirectory(std::string_view path) noexcept;

}  // namespace Orvane::Platform
