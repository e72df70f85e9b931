#pragma once
// Shared pieces of the end-to-end tests: starting the executable in a temporary folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "child_process.h"

namespace Orvane::Testing {

inline constexpr const char* kStartedLine = "Application started. Press Ctrl+C to shut down.\r\n";

struct Orvane {
  TempFolder folder;
  std::unique_ptr<ChildProcess> process;

  explicit Orvane(const Environment& environment = BaseEnvironment(), const std::vector<std::string>& args = {}) {
    process = std::make_unique<ChildProcess>(ORVANE_EXECUTABLE, args, environment, folder.Path());
  }
  ChildProcess* operator->() { return process.get(); }
};

inline Environment WithUrls(const std::string& urls) {
  Environment env = BaseEnvironment();
  env["ASPNETCORE_URLS"] = urls;
  return env;
}

}  // namespace Orvane::Testing
