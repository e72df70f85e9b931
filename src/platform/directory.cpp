#include "platform/directory.h"

#include <string>
#include <vector>

#include "platform/file_status.h"
#include "platform/io_error.h"
#include "platform/path.h"

namespace Orvane::Platform {

void CreateDirectories(std::string_view path) {
  FileStatus status = QueryFileStatus(path);
  if (status.IsDirectory) {
    return;
  }
  // Climb to the nearest thing that exists; everything below it is to be made.
  std::vector<std::string> missing;
  std::string current(path);
  while (!status.Exists) {
    missing.push_back(current);
    std::string parent = ParentPath(current);
    if (parent.size() <= RootLength(current) || parent == current) {
      break;
    }
    current = std::move(parent);
    status = QueryFileStatus(current);
  }
  if (status.Exists && !status.IsDirectory) {
    missing.push_back(current);  // a file in the way: creating the folder there gives its error
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    const int error = CreateSingleDirectory(*folder);
    if (error == 0) {
      continue;
    }
    const FileStatus now = QueryFileStatus(*folder);
    if (now.IsDirectory) {
      continue;  // made meanwhile by someone else
    }
    if (now.Exists) {
      ThrowIoError(error, *folder, IoAction::CreateDirectory);
    }
    ThrowIoError(error, path, IoAction::CreateDirectory);
  }
}

}  // namespace Orvane::Platform
