#pragma once
// Shared pieces of the end-to-end tests: starting the executable in a temporary folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "child_process.h"
#include "testing/test_certificates.h"

namespace Orvane::Testing {

// Whether the executables under test are Windows programs, run through a launcher (Wine).
inline constexpr bool kTargetIsWindows = ORVANE_TARGET_WINDOWS != 0;
// Why the HTTPS tests do not run against the Windows build: its certificate comes from the
// system's store, and Wine's TLS has no server side.
inline constexpr const char* kWindowsHttpsSkip =
    "the Windows build serves TLS only with a certificate from the system's store, and under Wine 8 "
    "AcceptSecurityContext answers 0x80090302 (SEC_E_UNSUPPORTED_FUNCTION)";

// The environment with an empty home of the program's own below `folder`, unless the test has
// given it one: nothing kept under a developer's home, such as a
// development certificate that adds "https://localhost:5001" to a default start, reaches a test.
inline Environment WithOwnHome(Environment environment, const std::string& folder) {
  if (environment.count("HOME") == 0) {
    const std::string home = folder + "/.home";
    std::filesystem::create_directories(home);
    environment["HOME"] = home;
  }
  return environment;
}

// Starts one of the executables under test, through the launcher where there is one, with a
// home of its own.
inline std::unique_ptr<ChildProcess> StartTarget(const std::string& executable, std::vector<std::string> args,
                                                 const Environment& environment, const std::string& folder) {
  const std::string launcher = ORVANE_LAUNCHER;
  if (launcher.empty()) {
    return std::make_unique<ChildProcess>(executable, args, WithOwnHome(environment, folder), folder);
  }
  args.insert(args.begin(), executable);
  return std::make_unique<ChildProcess>(launcher, args, WithOwnHome(environment, folder), folder);
}

// A path of ours as the program under test reports it: under Wine the Linux root is drive Z:.
inline std::string TargetPath(const std::string& path) {
  if (!kTargetIsWindows) {
    return path;
  }
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') {
      c = '\\';
    }
  }
  return windows;
}

// A command that runs the program as the unprivileged user nobody, while the test's files stay
// root's. The change of user clears the parent-death signal ChildProcess gave it: setpriv sets
// it again after the change.
inline const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups", "--pdeathsig=KILL"};

// Why kAsNobody cannot run the program here; empty when it can.
inline std::string WhyNotAsNobody() {
  if (kTargetIsWindows) {
    return "Wine runs a program as the user who owns its prefix; another user has none";
  }
  if (::geteuid() != 0 || ::access(kAsNobody.front().c_str(), X_OK) != 0) {
    return "dropping to an unprivileged user needs root and setpriv";
  }
  return {};
}

// The console keys as signals: Ctrl+C is SIGINT, which reaches a Windows program under Wine
// as its Ctrl+C event; Ctrl+Break is SIGQUIT on Linux and cannot be sent to a Windows program
// under Wine at all (the platform's unit tests drive that handler directly instead).
inline std::vector<int> ConsoleKeys() {
  if (kTargetIsWindows) {
    return {SIGINT};
  }
  return {SIGINT, SIGQUIT};
}

// Set while a test itself holds port 5000, so that the program is started against it at once.
inline bool port5000HeldByTest = false;

inline constexpr const char* kStartedLine = "Application started. Press Ctrl+C to shut down.\r\n";

// The executable in a temporary folder. A stand-in "xdg-open" comes first on its PATH, so no
// real browser ever opens: it records each call's arguments, one per line, in OpenerLog(),
// and whether the default address accepted connections when it ran ("listening: yes").
struct Orvane {
  TempFolder folder;
  std::unique_ptr<ChildProcess> process;

  // `prepare` runs on the folder before the start; `runAs` is a command that runs the
  // executable for it (for instance one that drops to another user); `opener`, when given, is
  // the stand-in's script in place of the recording one.
  explicit Orvane(Environment environment = BaseEnvironment(), const std::vector<std::string>& args = {},
                  bool withOpener = true, const std::function<void(const std::string&)>& prepare = {},
                  std::vector<std::string> runAs = {}, const std::string& opener = {}) {
    if (prepare) {
      prepare(folder.Path());
    }
    const std::string bin = folder.Path() + "/.bin";
    std::filesystem::create_directory(bin);
    if (withOpener) {
      std::ofstream script(bin + "/xdg-open");
      if (!opener.empty()) {
        script << opener;
      } else {
        script << "#!/bin/bash\n"
                  "log=\"$(dirname \"$0\")/../opener.log\"\n"
                  "{ echo \"call: $#\"; printf 'arg: %s\\n' \"$@\";\n"
                  "  if (exec 3<>/dev/tcp/127.0.0.1/5000) 2>/dev/null; then echo 'listening: yes'; else echo "
                  "'listening: no'; fi\n"
                  "} >> \"$log\"\n";
      }
      script.close();
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    // Without the stand-in the program finds no opener at all: the machine's own xdg-open
    // (which a desktop package may have brought) stays off its PATH too.
    environment["PATH"] = withOpener ? bin + ":" + environment["PATH"] : bin;
    if (kTargetIsWindows && !port5000HeldByTest) {
      // Wine's server closes the sockets of an ended program a moment after it has ended: the
      // next program on port 5000 waits for that, bounded.
      WaitUntilPortFree(5000, std::chrono::seconds(5));
    }
    if (runAs.empty()) {
      process = StartTarget(ORVANE_EXECUTABLE, args, environment, folder.Path());
    } else {
      const std::string program = runAs.front();
      runAs.erase(runAs.begin());
      runAs.push_back(ORVANE_EXECUTABLE);
      runAs.insert(runAs.end(), args.begin(), args.end());
      process = std::make_unique<ChildProcess>(program, runAs, WithOwnHome(environment, folder.Path()), folder.Path());
    }
  }
  ChildProcess* operator->() { return process.get(); }

  // What the stand-in opener recorded so far.
  std::string OpenerLog() const {
    std::ifstream in(folder.Path() + "/opener.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// A home for the program whose store holds one development certificate.
struct HomeWithCertificate {
  TempFolder home;
  MadeCertificate certificate =
      MakeCertificate(home.MakeFolder("scratch"), home.Path(".local/share/orvane/certificates/dev.pem"));

  Environment With(Environment environment) const {
    environment["HOME"] = home.Path();
    return environment;
  }
};

// Writes a file of the site, with the folders it needs.
inline void WriteSiteFile(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Whether the head of an HTTP answer holds this whole field line, "Name: value".
inline bool HasField(const std::string& response, const std::string& field) {
  return response.find("\r\n" + field + "\r\n") != std::string::npos;
}

// The first line of an HTTP answer, without its CR LF.
inline std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

inline Environment WithUrls(const std::string& urls) {
  Environment env = BaseEnvironment();
  env["ASPNETCORE_URLS"] = urls;
  return env;
}

}  // namespace Orvane::Testing
