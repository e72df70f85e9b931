#pragma once
// Test helpers for Linux and macOS: an environment variable set for the length of a scope,
// and a bounded wait for a file that another process writes. Temporary folders: temp_folder.h.

#include <stdlib.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "testing/temp_folder.h"

namespace Orvane::Testing {

// Sets (or, with nullopt, removes) a variable and puts the old state back at the end.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) {
      old_ = old;
    }
    Apply(value);
  }
  ~ScopedEnvironmentVariable() { Apply(old_); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
#if defined(_WIN32)
    // The C library's copy first (an empty value removes the variable there), then the
    // system's own environment, which the program reads.
    ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
    ::SetEnvironmentVariableA(name_.c_str(), value ? value->c_str() : nullptr);
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the file exists, for at most the bound; a failing test must not hang.
inline bool WaitForFile(const std::filesystem::path& path, std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace Orvane::Testing
