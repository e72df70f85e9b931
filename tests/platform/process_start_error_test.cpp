/*
 * Checks how an error code and an optional system text become one message. Codes 193 and 216 give
 * a fixed text whatever the system says. Other codes use the system text without its trailing
 * white space and control characters, or the code in lower-case hexadecimal when there is no text,
 * so 10048 becomes 0x2740.
 */
#include "platform/process_start_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Orvane::Platform {
namespace {

TEST(ProcessStartErrorMessage, FixedTextSystemTextOrUnknown) {
  const struct Row {
    unsigned long code;
    std::optional<std::string> systemText;
    const char* message;
  } rows[] = {
      {193, "whatever the system says", "The specified executable is not a valid application for this OS platform."},
      {216, std::nullopt, "The specified executable is not a valid application for this OS platform."},
      {2, "The system cannot find the file specified.\r\n", "The system cannot find the file specified."},
      {5, "Access is denied. \t\x01", "Access is denied."},
      {5, "  leading blanks stay", "  leading blanks stay"},
      {2, std::nullopt, "Unknown error (0x2)"},
      {10048, std::nullopt, "Unknown error (0x2740)"},
      {0xC0000005ul, std::nullopt, "Unknown error (0xc0000005)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(ProcessStartErrorMessage(row.code, row.systemText), row.message);
  }
}

}  // namespace
}  // namespace Orvane::Platform
