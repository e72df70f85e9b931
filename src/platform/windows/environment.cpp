#include "platform/environment.h"

#include <windows.h>

#include "platform/io_error.h"
#include "platform/path.h"
#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

std::vector<std::pair<std::string, std::string>> EnvironmentVariables() {
  std::vector<std::pair<std::string, std::string>> result;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) {
    return result;
  }
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    entry += text.size() + 1;
    // Names beginning with "=" are the system's per-drive current directories.
    const auto eq = text.find(L'=', 1);
    if (text.front() == L'=' || eq == std::wstring_view::npos) {
      continue;
    }
    result.emplace_back(Narrow(text.substr(0, eq)), Narrow(text.substr(eq + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return result;
}

bool EnvironmentNamesEqual(std::string_view a, std::string_view b) noexcept {
  try {
    const std::wstring x = Widen(a);
    const std::wstring y = Widen(b);
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(), static_cast<int>(y.size()), TRUE) ==
           CSTR_EQUAL;
  } catch (...) {
    return false;
  }
}

namespace {

// Calls `query(size, buffer)`, which returns the length written, or the size it needs when the
// buffer is too small, or 0 on failure; grows the buffer until the text fits.
template <typename Query>
std::wstring QueryText(Query query) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = query(static_cast<DWORD>(text.size()), text.data());
    if (length == 0) {
      ThrowIoError(LastNativeError(), {});
    }
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(length + 1);
  }
}

}  // namespace

std::string CurrentDirectory() {
  std::wstring directory = QueryText([](DWORD size, wchar_t* buffer) { return ::GetCurrentDirectoryW(size, buffer); });
  if (directory.find(L'~') != std::wstring::npos) {
    // Short (8.3) components hold "~": report the long names. When that fails the text as
    // the system gave it stands.
    try {
      directory = QueryText(
          [&directory](DWORD size, wchar_t* buffer) { return ::GetLongPathNameW(directory.c_str(), buffer, size); });
    } catch (...) {
    }
  }
  return Narrow(directory);
}

std::string ApplicationBaseDirectory() {
  std::wstring executable(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0) {
      ThrowIoError(LastNativeError(), {});
    }
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);  // the name was cut short
  }
  return WithTrailingSeparator(ParentPath(Narrow(executable)));
}

}  // namespace Orvane::Platform
