#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/temp_folder.h"

namespace Orvane::Testing {
namespace {

// A start that fails in the child, before or at the exec, is still the constructor's error,
// named after the call that failed.
TEST(ChildProcess, AFailedStartThrowsTheFailedCallAndItsError) {
  TempFolder folder;
  const std::string notExecutable = folder.Path() + "/not-executable";
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  struct Row {
    const char* name;
    std::string program;
    std::string workingDirectory;
    std::string error;
  };
  const Row rows[] = {
      {"no such program", folder.Path() + "/missing", folder.Path(), "execve: No such file or directory"},
      {"no execute permission", notExecutable, folder.Path(), "execve: Permission denied"},
      {"no such working folder", "/bin/true", folder.Path() + "/missing", "chdir: No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      ChildProcess child(row.program, {}, BaseEnvironment(), row.workingDirectory);
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), row.error);
    }
  }
}

#if defined(__linux__)
// The parent-death signal comes when the thread that started the child ends, as it does when
// a time-out kills the whole test program.
TEST(ChildProcess, IsKilledWhenTheThreadThatStartedItEnds) {
  TempFolder folder;
  std::unique_ptr<ChildProcess> child;
  std::thread starter([&] {
    child =
        std::make_unique<ChildProcess>("/bin/sleep", std::vector<std::string>{"600"}, BaseEnvironment(), folder.Path());
  });
  starter.join();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->WaitForExit(), 128 + SIGKILL);
}
#endif

}  // namespace
}  // namespace Orvane::Testing
