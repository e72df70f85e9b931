/*
 * Checks how a numeric error code, a path and a system text become an exception of a certain kind
 * with a certain message. Each table row goes through `IoErrorFromCode`, and `Describe` rethrows
 * the result to read its type name and text. Because the system text is passed in, the expected
 * messages don't depend on the machine or its language.
 */
#include "platform/io_error.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "platform/describe_error.h"

namespace Orvane::Platform {
namespace {

using Testing::Describe;
using Testing::ErrorText;

TEST(IoErrorTest, EachCodeOfTheTableHasItsKindAndTexts) {
  struct Row {
    int Code;
    const char* Path;
    const char* Kind;
    const char* Message;
  };
  // Most codes come in pairs, with and without a path, because the wording changes when there is
  // nothing to name. Codes 80 and 183 have no wording of their own without a path and fall back to
  // the system text. Code 995 ignores the path. The last two rows show codes outside the table:
  // 1117 gives "system text : '/s/a'", and 0 without a path gives the system text alone.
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
    // The path is part of the trace because the code alone doesn't tell the two rows of a pair
    // apart.
    SCOPED_TRACE(std::to_string(row.Code) + " " + row.Path);
    const ErrorText text = Describe(IoErrorFromCode(row.Code, row.Path, "system text"));
    EXPECT_EQ(text.Kind, row.Kind);
    EXPECT_EQ(text.Message, row.Message);
  }
}

}  // namespace
}  // namespace Orvane::Platform
