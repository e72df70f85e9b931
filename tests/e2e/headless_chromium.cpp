/*
 * Runs a headless chromium for one page visit, by either of two routes that end in the same kind
 * of Visit. Open starts the browser as a child process and takes the results from it directly.
 * OpenerScript instead returns a bash script for something else to call; that script leaves its
 * results as files in folder_, and WaitForOpener reads them once the exit code file appears. Both
 * routes use the same argument list, and so the same profile folder and screenshot file.
 */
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
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One word for bash, taken literally.
std::string Quoted(const std::string& word) {
  // Bash has no escape inside single quotes, so a quote in the word closes the string, adds an
  // escaped quote and opens the string again: it's becomes 'it'\''s'.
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
    // The last line may lack its newline: find then gives npos, min turns that into size(), and
    // start becomes size() + 1, which ends the loop.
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

HeadlessChromium::HeadlessChromium() : program_(FindProgram("chromium", TestPath())) { folder_.MakeFolder("home"); }

std::vector<std::string> HeadlessChromium::Arguments() const {
  std::vector<std::string> arguments{"--headless",
                                     "--user-data-dir=" + folder_.Path("profile"),
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--autoplay-policy=no-user-gesture-required"};
  // Chromium refuses to start as root with its sandbox on; nobody else needs it off.
  if (::geteuid() == 0) {
    arguments.push_back("--no-sandbox");
  }
  // The page gets ten seconds of virtual time, which runs ahead whenever it only waits.
  arguments.insert(arguments.end(), {"--window-size=800,600", "--virtual-time-budget=10000", "--dump-dom",
                                     "--screenshot=" + ScreenshotPath()});
  return arguments;
}

Visit HeadlessChromium::Open(const std::string& url, std::chrono::seconds timeout) const {
  std::vector<std::string> arguments = Arguments();
  arguments.push_back(url);
  Environment environment = BaseEnvironment();
  environment["HOME"] = Home();
  ChildProcess chromium(program_, arguments, environment, folder_.Path());
  Visit visit;
  visit.exitCode = chromium.WaitForExit(timeout);
  visit.dom = chromium.Output();
  visit.errors = WithoutBusNoise(chromium.Errors());
  return visit;
}

std::string HeadlessChromium::OpenerScript() const {
  // The limit in the script is TERM after 40 seconds and KILL 5 seconds later, which together
  // match the default wait of WaitForOpener. A visit cut off by TERM is recorded with exit code
  // 124, not as nullopt.
  std::string timeout = FindProgram("timeout", TestPath());
  std::string script =
      "#!/bin/bash\n"
      "dir=" +
      Quoted(folder_.Path()) +
      "\n"
      "printf '%s\\n' \"$@\" > \"$dir/opener-arguments\"\n"
      "exec </dev/null >\"$dir/opener.dom\" 2>\"$dir/opener.err\"\n";
  // Bounded, so that a stuck browser never outlives the test.
  script += Quoted(timeout.empty() ? "timeout" : timeout) + " -k 5 40";
  script += ' ';
  script += Quoted(program_);
  for (const std::string& word : Arguments()) {
    script += ' ';
    script += Quoted(word);
  }
  // $? must be read straight after the browser command. The code goes to a .part file first
  // because the rename shows opener-exit complete or not at all, and WaitForOpener takes its mere
  // existence as the end of the visit.
  script +=
      " \"$1\"\n"
      "echo $? > \"$dir/opener-exit.part\"\n"
      "mv \"$dir/opener-exit.part\" \"$dir/opener-exit\"\n";
  return script;
}

std::optional<Visit> HeadlessChromium::WaitForOpener(std::chrono::seconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The file is looked for before the clock, so a finished visit is returned even with a timeout
  // of zero.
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
  // A title that is never closed counts as no title.
  return close == std::string::npos ? std::string() : dom.substr(start, close - start);
}

}  // namespace Orvane::Testing
