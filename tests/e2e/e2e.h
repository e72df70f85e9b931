#pragma once
// Shared pieces of the end-to-end tests: starting the executable in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "child_process.h"

namespace Orvane::Testing {

inline constexpr const char* kStartedLine = "Application started. Press Ctrl+C to shut down.\r\n";

// The executable in a temporary folder. A stand-in "xdg-open" comes first on its PATH, so no
// real browser ever opens: it records each call's arguments, one per line, in OpenerLog(),
// and whether the default address accepted connections when it ran ("listening: yes").
struct Orvane {
  TempFolder folder;
  std::unique_ptr<ChildProcess> process;

  // `prepare` runs on the folder before the start; `runAs` is a command that runs the
  // executable for it (for instance one that drops to another user).
  explicit Orvane(Environment environment = BaseEnvironment(), const std::vector<std::string>& args = {},
                  bool withOpener = true, const std::function<void(const std::string&)>& prepare = {},
                  std::vector<std::string> runAs = {}) {
    if (prepare) {
      prepare(folder.Path());
    }
    const std::string bin = folder.Path() + "/.bin";
    std::filesystem::create_directory(bin);
    if (withOpener) {
      std::ofstream script(bin + "/xdg-open");
      script << "#!/bin/bash\n"
                "log=\"$(dirname \"$0\")/../opener.log\"\n"
                "{ echo \"call: $#\"; printf 'arg: %s\\n' \"$@\";\n"
                "  if (exec 3<>/dev/tcp/127.0.0.1/5000) 2>/dev/null; then echo 'listening: yes'; else echo 'listening: no'; fi\n"
                "} >> \"$log\"\n";
      script.close();
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    environment["PATH"] = bin + ":" + environment["PATH"];
    if (runAs.empty()) {
      process = std::make_unique<ChildProcess>(ORVANE_EXECUTABLE, args, environment, folder.Path());
    } else {
      const std::string program = runAs.front();
      runAs.erase(runAs.begin());
      runAs.push_back(ORVANE_EXECUTABLE);
      runAs.insert(runAs.end(), args.begin(), args.end());
      process = std::make_unique<ChildProcess>(program, runAs, environment, folder.Path());
    }
  }
  ChildProcess* operator->() { return process.get(); }

  // What the stand-in opener recorded so far.
  std::string OpenerLog() const {
    std::ifstream in(folder.Path() + "/opener.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

inline Environment WithUrls(const std::string& urls) {
  Environment env = BaseEnvironment();
  env["ASPNETCORE_URLS"] = urls;
  return env;
}

}  // namespace Orvane::Testing
