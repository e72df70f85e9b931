#include "core/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Orvane::Core {
namespace {

TEST(ErrorFullText, KindMessageAndInnerErrors) {
  struct Row {
    std::exception_ptr error;
    std::string expected;
  };
  const Row rows[] = {
      {std::make_exception_ptr(InvalidOperationException("It failed.")),
       "Orvane.Core.InvalidOperationException: It failed."},
      {std::make_exception_ptr(InvalidOperationException()), "Orvane.Core.InvalidOperationException"},
      {std::make_exception_ptr(ArgumentNullException("contentRoot")),
       "Orvane.Core.ArgumentNullException: Value cannot be null.\r\nParameter name: contentRoot"},
      {std::make_exception_ptr(IOException("outer", std::make_exception_ptr(FormatException(
                                                        "inner", std::make_exception_ptr(IOException("deepest")))))),
       "Orvane.Core.IOException: outer ---> Orvane.Core.FormatException: inner ---> Orvane.Core.IOException: "
       "deepest\r\n   --- End of inner exception stack trace ---\r\n   --- End of inner exception stack trace ---"},
      {std::make_exception_ptr(std::runtime_error("plain")), "std.runtime_error: plain"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(FullText(row.error), row.expected);
  }
}

TEST(ErrorFullText, KindsKeepTheirBaseForCatching) {
  try {
    // If the kind lost its base class, the exception would pass this handler and fail the test.
    // Catching by reference keeps the thrown kind, which FullName shows.
    throw DirectoryNotFoundException("gone");
  } catch (const IOException& e) {
    EXPECT_EQ(e.FullName(), "Orvane.Core.DirectoryNotFoundException");
  }
  try {
    throw ArgumentOutOfRangeException("port", "");
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "port");
    EXPECT_NE(e.Message().find("\r\nParameter name: port"), std::string::npos);
  }
}

}  // namespace
}  // namespace Orvane::Core
