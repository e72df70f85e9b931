/*
 * Checks how an errno value becomes the error a caller sees. The first test covers the step to a
 * table code, which depends on the action and on whether the parent folder exists; the others read
 * the finished exception's kind and message through Describe.
 */
#include "platform/posix/errno_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/describe_error.h"
#include "platform/io_error.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

using Testing::Describe;
using Testing::ErrorText;

TEST(IoErrorTest, ErrnoReachesTheTableCodes) {
  struct Row {
    int Errno;
    IoAction Action;
    bool ParentExists;
    int Code;
  };
  // ENOENT gives 2 or 3 depending on the parent folder, and EEXIST gives 183 or 80 depending on
  // the action. Code 0 marks an errno without an entry, such as EIO, whose message comes from the
  // system instead.
  const Row rows[] = {
      {ENOENT, IoAction::Access, true, 2},
      {ENOENT, IoAction::Access, false, 3},
      {ENOENT, IoAction::CreateDirectory, false, 3},
      {ENOTDIR, IoAction::Access, true, 3},
      {EEXIST, IoAction::CreateDirectory, true, 183},
      {EEXIST, IoAction::Access, true, 80},
      {EACCES, IoAction::Access, true, 5},
      {EPERM, IoAction::CreateDirectory, true, 5},
      {EROFS, IoAction::CreateDirectory, true, 5},
      {ENAMETOOLONG, IoAction::Access, true, 206},
      {ECANCELED, IoAction::Access, true, 995},
      {EBUSY, IoAction::Access, true, 32},
      {ETXTBSY, IoAction::Access, true, 32},
      {EIO, IoAction::Access, true, 0},
      {ENOSPC, IoAction::CreateDirectory, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::strerror(row.Errno));
    EXPECT_EQ(TableCodeForErrno(row.Errno, row.Action, row.ParentExists), row.Code);
  }
}

TEST(IoErrorTest, MissingNameTellsAMissingFileFromAMissingFolder) {
  Testing::TempFolder temp;
  const std::string file = temp.Path("gone.txt");
  // Here the folder "gone" is missing too, so the same ENOENT must give the other message.
  const std::string deep = temp.Path("gone/x.txt");
  EXPECT_EQ(Describe(IoErrorFromNative(ENOENT, file)).Message, "Could not find file '" + file + "'.");
  EXPECT_EQ(Describe(IoErrorFromNative(ENOENT, deep)).Message, "Could not find a part of the path '" + deep + "'.");
}

TEST(IoErrorTest, OtherErrnoTakesTheSystemMessageAndThePath) {
  const ErrorText text = Describe(IoErrorFromNative(EIO, "/s/a"));
  EXPECT_EQ(text.Kind, "Orvane.Core.IOException");
  EXPECT_EQ(text.Message, std::string(std::strerror(EIO)) + " : '/s/a'");
  // With an empty path the " : '...'" ending is left out.
  EXPECT_EQ(Describe(IoErrorFromNative(EIO, "")).Message, std::strerror(EIO));
}

}  // namespace
}  // namespace Orvane::Platform
