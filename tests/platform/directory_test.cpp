/*
 * Creates nested folders inside a temporary folder and checks both the result on disk and the
 * errors. Creation can be repeated without harm, an obstacle is reported by its own path, and
 * folders made before a failure stay behind. The status query serves as an independent look at
 * what was created.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "platform/file_status.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

using Testing::kWindows;

TEST(DirectoryTest, CreatesEveryMissingFolderAndLeavesExistingOnes) {
  Testing::TempFolder temp;
  const std::string deep = temp.Path("a/b/c");
  CreateDirectories(deep);
  EXPECT_TRUE(QueryFileStatus(deep).IsDirectory);

  const std::string kept = temp.WriteFile("a/b/c/kept.txt", "k");
  CreateDirectories(deep);
  // A trailing slash must not be taken for one more, nameless folder to create.
  CreateDirectories(deep + "/");
  EXPECT_TRUE(QueryFileStatus(kept).IsRegularFile);
}

TEST(DirectoryTest, AFileInTheWayIsNamedInTheError) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("plix", "not a folder");
  struct Row {
    std::string Target;
  };
  // The three targets lie at, directly below and two levels below the file, yet the message names
  // the file itself each time, not the requested target.
  const Row rows[] = {{file}, {file + "/sub"}, {file + "/sub/deeper"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Target);
    try {
      CreateDirectories(row.Target);
      ADD_FAILURE() << "no error";
    } catch (const Core::IOException& error) {
      // The handler also accepts types derived from `IOException`, so the name is compared to pin
      // the exact one.
      EXPECT_EQ(error.FullName(), "Orvane.Core.IOException");
      EXPECT_EQ(error.Message(),
                "Cannot create '" + file + "' because a file or directory with the same name already exists.");
    }
  }
}

TEST(DirectoryTest, ANameTooLongIsReportedWithTheWholePath) {
  Testing::TempFolder temp;
  // The 300-character name is over the usual limit of 255 for one component, while its parent "a"
  // can still be created.
  const std::string target = temp.Path("a/" + std::string(300, 'n') + "/plix");
  try {
    CreateDirectories(target);
    ADD_FAILURE() << "no error";
  } catch (const Core::PathTooLongException& error) {
    EXPECT_EQ(error.Message(),
              "The path '" + target + "' is too long, or a component of the specified path is too long.");
  } catch (const Core::IOException& error) {
    // Windows reports a name longer than the file system allows by other codes (an invalid
    // name; Wine: a missing file), each with the whole path.
    EXPECT_TRUE(kWindows) << error.Message();
    EXPECT_NE(error.Message().find("'" + target + "'"), std::string::npos) << error.Message();
  }
  EXPECT_TRUE(QueryFileStatus(temp.Path("a")).IsDirectory);  // made before the failure, and kept
}

}  // namespace
}  // namespace Orvane::Platform
