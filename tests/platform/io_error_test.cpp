#include "platform/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"
#include "platform/posix/errno_table.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

struct ErrorText {
  std::string Kind;
  std::string Message;
};

ErrorText Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Core::Exception& e) {
    return {std::string(e.FullName()), e.Message()};
  }
}

TEST(IoErrorTest, EachCodeOfTheTableHasItsKindAndTexts) {
  struct Row {
    int Code;
    const char* Path;
    const char* Kind;
    const char* Message;
  };
  const Row rows[] = {
      {2, "/s/a.txt", "Orvane.Core.FileNotFoundException", "Could not find file '/s/a.txt'."},
      {2, "", "Orvane.Core.FileNotFoundException", "Unable to find the specified file."},
      {3, "/s/a", "Orvane.Core.DirectoryNotFoundException", "Could not find a part of the path '/s/a'."},
      {3, "", "Orvane.Core.DirectoryNotFoundException", "Could not find a part of the path."},
      {5, "/s/plix", "Orvane.Core.UnauthorizedAccessException", "Access to the path '/s/plix' is denied."},
      {5, "", "Orvane.Core.UnauthorizedAccessException", "Access to the path is denied."},
      {32, "/s/a", "Orvane.Core.IOException",
       "The process cannot access the file '/s/a' because it is being used by another process."},
      {32, "", "Orvane.Core.IOException",
       "The process cannot access the file because it is being used by another process."},
      {80, "/s/a", "Orvane.Core.IOException", "The file '/s/a' already exists."},
      {80, "", "Orvane.Core.IOException", "system text"},
      {183, "/s/plix", "Orvane.Core.IOException",
       "Cannot create '/s/plix' because a file or directory with the same name already exists."},
      {183, "", "Orvane.Core.IOException", "system text"},
      {206, "/s/a", "Orvane.Core.PathTooLongException",
       "The path '/s/a' is too long, or a component of the specified path is too long."},
      {206, "", "Orvane.Core.PathTooLongException",
       "The specified file name or path is too long, or a component of the specified path is too long."},
      {995, "/s/a", "Orvane.Core.OperationCanceledException", "The operation was canceled."},
      {995, "", "Orvane.Core.OperationCanceledException", "The operation was canceled."},
      {1117, "/s/a", "Orvane.Core.IOException", "system text : '/s/a'"},
      {0, "", "Orvane.Core.IOException", "system text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.Code) + " " + row.Path);
    const ErrorText text = Describe(IoErrorFromCode(row.Code, row.Path, "system text"));
    EXPECT_EQ(text.Kind, row.Kind);
    EXPECT_EQ(text.Message, row.Message);
  }
}

TEST(IoErrorTest, ErrnoReachesTheTableCodes) {
  struct Row {
    int Errno;
    IoAction Action;
    bool ParentExists;
    int Code;
  };
  const Row rows[] = {
      {ENOENT, IoAction::Access, true, 2},          {ENOENT, IoAction::Access, false, 3},
      {ENOENT, IoAction::CreateDirectory, false, 3}, {ENOTDIR, IoAction::Access, true, 3},
      {EEXIST, IoAction::CreateDirectory, true, 183}, {EEXIST, IoAction::Access, true, 80},
      {EACCES, IoAction::Access, true, 5},          {EPERM, IoAction::CreateDirectory, true, 5},
      {EROFS, IoAction::CreateDirectory, true, 5},  {ENAMETOOLONG, IoAction::Access, true, 206},
      {ECANCELED, IoAction::Access, true, 995},     {EBUSY, IoAction::Access, true, 32},
      {ETXTBSY, IoAction::Access, true, 32},        {EIO, IoAction::Access, true, 0},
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
  const std::string deep = temp.Path("gone/x.txt");
  EXPECT_EQ(Describe(IoErrorFromNative(ENOENT, file)).Message, "Could not find file '" + file + "'.");
  EXPECT_EQ(Describe(IoErrorFromNative(ENOENT, deep)).Message, "Could not find a part of the path '" + deep + "'.");
}

TEST(IoErrorTest, OtherErrnoTakesTheSystemMessageAndThePath) {
  const ErrorText text = Describe(IoErrorFromNative(EIO, "/s/a"));
  EXPECT_EQ(text.Kind, "Orvane.Core.IOException");
  EXPECT_EQ(text.Message, std::string(std::strerror(EIO)) + " : '/s/a'");
  EXPECT_EQ(Describe(IoErrorFromNative(EIO, "")).Message, std::strerror(EIO));
}

}  // namespace
}  // namespace Orvane::Platform
