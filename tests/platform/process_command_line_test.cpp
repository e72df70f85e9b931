/*
 * Checks the one command-line string that is built from a file name and an argument text. A table
 * pairs both inputs with the expected string, and a loop compares them row by row. The name loses
 * white space at both ends and is put in quotes unless it already starts and ends with one.
 * Argument text follows after one blank, unchanged.
 */
#include "platform/process_command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace Orvane::Platform {
namespace {

TEST(BuildCommandLine, QuotesTheTrimmedNameAndAppendsTheArguments) {
  // A lone quote character counts as both the opening and the closing quote and passes as it is,
  // while a name with a quote at one end only is wrapped again. Empty arguments add no separating
  // blank.
  const struct Row {
    const char* name;
    const char* fileName;
    const char* arguments;
    const char* commandLine;
  } rows[] = {
      {"browser URL", "http://localhost:5000/?t=638713296000000000", "",
       "\"http://localhost:5000/?t=638713296000000000\""},
      {"cmd fallback", "cmd", "/c start http://localhost:5000/?t=1", "\"cmd\" /c start http://localhost:5000/?t=1"},
      {"arguments ending in a blank", "cmd", "/c start ", "\"cmd\" /c start "},
      {"blanks at both ends", "  \t url \r\n", "", "\"url\""},
      {"Unicode white space at both ends", "\xC2\xA0\xE3\x80\x80url\xE2\x80\xA8\xC2\x85", "", "\"url\""},
      {"inner blanks kept", " a b ", "", "\"a b\""},
      {"already quoted", "\"C:\\Program Files\\x.exe\"", "", "\"C:\\Program Files\\x.exe\""},
      {"already quoted after trimming", "  \"x\"  ", "-y", "\"x\" -y"},
      {"quote at one end only", "\"x", "", "\"\"x\""},
      {"single quote character", "\"", "", "\""},
      {"quotes inside pass unchanged", "a\"b", "x \"y\" ^&", "\"a\"b\" x \"y\" ^&"},
      {"arguments are not trimmed", "cmd", "  a  ", "\"cmd\"   a  "},
      {"white space only", " \t ", "", "\"\""},
      {"other characters are not white space", "\xE2\x80\x8Bx\xE2\x80\x8B", "", "\"\xE2\x80\x8Bx\xE2\x80\x8B\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BuildCommandLine(row.fileName, row.arguments), row.commandLine);
  }
}

}  // namespace
}  // namespace Orvane::Platform
