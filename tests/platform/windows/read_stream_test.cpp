// The read stream's sharing: others may read and write the file meanwhile, not delete it.

#include "platform/read_stream.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "core/errors.h"
#include "platform/windows/wide_text.h"
#include "testing/temp_folder.h"

namespace Orvane::Platform {
namespace {

TEST(WindowsReadStreamTest, OthersMayReadAndWriteButNotDelete) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("a.txt", "0123456789");
  const std::wstring wide = Widen(file);
  // Held through a unique_ptr so that reset() can close the stream in mid-test: the same delete is
  // refused before it and goes through after it.
  auto stream = std::make_unique<ReadStream>(ReadStream::Open(file));

  const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE};
  for (const DWORD access : accesses) {
    SCOPED_TRACE(access);
    // Windows checks sharing both ways, so this open must also tolerate the access the stream
    // already has. With all three share flags given here, a refusal can only come from the
    // stream's own share mode.
    const HANDLE other = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
    ::CloseHandle(other);
  }
  // Deleting needs delete access, which a handle opened without FILE_SHARE_DELETE denies to
  // others. The error code is read straight afterwards, before another system call can replace it.
  EXPECT_FALSE(::DeleteFileW(wide.c_str()));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  stream.reset();
  EXPECT_TRUE(::DeleteFileW(wide.c_str())) << ::GetLastError();
}

TEST(WindowsReadStreamTest, AFileHeldWithoutSharingIsBusy) {
  Testing::TempFolder temp;
  const std::string file = temp.WriteFile("held.txt", "x");
  // Share mode 0 refuses any second open, even one that only reads, for as long as the holder is
  // open.
  const HANDLE holder = ::CreateFileW(Widen(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  try {
    ReadStream::Open(file);
    ADD_FAILURE() << "no error";
  } catch (const Core::IOException& error) {
    EXPECT_EQ(error.Message(),
              "The process cannot access the file '" + file + "' because it is being used by another process.");
  }
  ::CloseHandle(holder);
}

TEST(WindowsReadStreamTest, AFolderIsRefused) {
  Testing::TempFolder temp;
  // The folder is named like a text file, so the refusal has to come from what it is and not from
  // its name.
  const std::string folder = temp.MakeFolder("folder.txt");
  try {
    ReadStream::Open(folder);
    ADD_FAILURE() << "no error";
  } catch (const Core::UnauthorizedAccessException& error) {
    EXPECT_EQ(error.Message(), "Access to the path '" + folder + "' is denied.");
  }
}

}  // namespace
}  // namespace Orvane::Platform
