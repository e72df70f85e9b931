#include "platform/environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/errors.h"

extern char** environ;

namespace Orvane::Platform {

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
  std::vector<std::pair<std::string, std::string>> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      continue;
    }
    result.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return result;
}

bool EnvironmentNamesEqual(std::string_view a, std::string_view b) noexcept { return a == b; }

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) {
      const int error = errno;
      throw Core::IOException(std::strerror(error));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace Orvane::Platform
