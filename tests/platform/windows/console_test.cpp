// Console lines written to a pipe: the console's output code page, one write per line, CR LF.

#include "platform/console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace Orvane::Platform {
namespace {

// The expected bytes are worked out at run time because the code page depends on where the test
// runs. GetConsoleOutputCP returns 0 on failure, and the OEM code page is used then.
std::string InOutputCodePage(const std::wstring& text) {
  UINT codePage = ::GetConsoleOutputCP();
  if (codePage == 0) {
    codePage = ::GetOEMCP();
  }
  const int size = static_cast<int>(text.size());
  // Without an output buffer the call only returns the number of bytes needed, which sizes the
  // string for the second call. Passing the text's length keeps a terminating null out of the
  // result.
  const int length = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

TEST(ConsoleTest, APipeGetsTheLinesInTheConsolesOutputCodePage) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  // The same thread writes first and reads later, so the pipe asks for a 64 KiB buffer, enough to
  // take both lines without blocking.
  ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 1 << 16));
  const HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, writer));
  WriteConsoleLine(ConsoleStream::Out, "Content root path: C:\\caf\xc3\xa9");
  WriteConsoleLine(ConsoleStream::Out, "two\nlines");
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(writer);

  std::string received;
  char buffer[256];
  DWORD count = 0;
  // The write end is closed by now, so ReadFile fails once the pipe is drained; with a writer
  // still open the loop would wait forever.
  while (::ReadFile(reader, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    received.append(buffer, count);
  }
  ::CloseHandle(reader);
  EXPECT_EQ(received, InOutputCodePage(L"Content root path: C:\\caf\u00e9\r\ntwo\r\nlines\r\n"));
}

}  // namespace
}  // namespace Orvane::Platform
