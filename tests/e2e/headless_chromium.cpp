#include "headless_chromium.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace Orvane::Testing {

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One word for bash, taken literally.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Chromium's standard error without its complaints about the missing message bus, which a
// machine without a desktop session always gives.
std::string WithoutBusNoise(const std::string& errors) {
  std::string kept;
  std::size_t start = 0;
  while (start < errors.size()) {
    const std::size_t end = std::min(errors.find('\n', start), errors.size());
    const std::string line = errors.substr(start, end - start + 1);
    if (line.find(":ERROR:dbus/") == std::string::npos) {
      kept += line;
    }
    start = end + 1;
  }
  return kept;
}

std::string TestPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

}  // namespace

HeadlessChromium::HeadlessChromium() : program_(FindProgram("chromium", TestPath())) {
  folder_.MakeFolder("home");
}

std::vector<std::string> HeadlessChromium::Command(const std::string& url) const {
  std::vector<std::string> command{program_,
                                   "--headless",
                                   "--user-data-dir=" + folder_.Path("profile"),
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--autoplay-policy=no-user-gesture-required"};
  // Chromium refuses to start as root with its sandbox on; nobody else needs it off.
  if (::geteuid() == 0) {
    command.push_back("--no-sandbox");
  }
  // The page gets ten seconds of virtual time, which runs ahead whenever it only waits.
  command.insert(command.end(), {"--window-size=800,600", "--virtual-time-budget=10000", "--dump-dom",
                                 "--screenshot=" + ScreenshotPath(), url});
  return command;
}

Visit HeadlessChromium::Open(const std::string& url, std::chrono::seconds timeout) const {
  const std::vector<std::string> command = Command(url);
  Environment environment = BaseEnvironment();
  environment["HOME"] = Home();
  ChildProcess chromium(command.front(), {command.begin() + 1, command.end()}, environment, folder_.Path());
  Visit visit;
  visit.exitCode = chromium.WaitForExit(timeout);
  visit.dom = chromium.Output();
  visit.errors = WithoutBusNoise(chromium.Errors());
  return visit;
}

std::string HeadlessChromium::OpenerScript() const {
  std::string timeout = FindProgram("timeout", TestPath());
  std::string script = "#!/bin/bash\n"
                       "dir=" + Quoted(folder_.Path()) + "\n"
                       "printf '%s\\n' \"$@\" > \"$dir/opener-arguments\"\n"
                       "exec </dev/null >\"$dir/opener.dom\" 2>\"$dir/opener.err\"\n";
  // Bounded, so that a stuck browser never outlives the test.
  script += Quoted(timeout.empty() ? "timeout" : timeout) + " -k 5 40";
  std::vector<std::string> command = Command("");
  command.pop_back();
  for (const std::string& word : command) {
    script += ' ';
    script += Quoted(word);
  }
  script += " \"$1\"\n"
            "echo $? > \"$dir/opener-exit.part\"\n"
            "mv \"$dir/opener-exit.part\" \"$dir/opener-exit\"\n";
  return script;
}

std::optional<Visit> HeadlessChromium::WaitForOpener(std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!std::filesystem::exists(folder_.Path("opener-exit"))) {
    if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Visit visit;
  visit.exitCode = std::atoi(ReadWhole(folder_.Path("opener-exit")).c_str());
  visit.dom = ReadWhole(folder_.Path("opener.dom"));
  visit.errors = WithoutBusNoise(ReadWhole(folder_.Path("opener.err")));
  return visit;
}

std::string HeadlessChromium::OpenerArguments() const { return ReadWhole(folder_.Path("opener-arguments")); }

std::string PageTitle(const std::string& dom) {
  const auto open = dom.find("<title>");
  if (open == std::string::npos) {
    return {};
  }
  const auto start = open + 7;
  const auto close = dom.find("</title>", start);
  return close == std::string::npos ? std::string() : dom.substr(start, close - start);
}

}  // namespace Orvane::Testing
