/*
 * Converts between UTF-8 and UTF-16 and prepares paths for the file-system calls. Each conversion
 * calls the system twice, first to measure and then to fill; the explicit source length keeps
 * embedded NULs and adds no terminator.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace Orvane::Platform {

std::wstring Widen(std::string_view text) {
  // The system call rejects a length of zero and takes an int, so empty and oversized texts both
  // give an empty result.
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int source = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), source, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), source, wide.data(), length);
  }
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int source = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), source, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), source, narrow.data(), length, nullptr, nullptr);
  }
  return narrow;
}

std::wstring SystemPath(std::string_view path) {
  std::wstring wide = Widen(path);
  // CreateDirectoryW's limit is lower than MAX_PATH, as it leaves room for an 8.3 file name.
  constexpr std::size_t kShortLimit = 248;
  if (wide.size() < kShortLimit || wide.rfind(L"\\\\?\\", 0) == 0) {
    return wide;
  }
  // "\\server\share" becomes "\\?\UNC\server\share".
  if (wide.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + wide.substr(2);
  }
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') {
    return L"\\\\?\\" + wide;
  }
  // Relative paths and those with "/" after the drive stay unprefixed, since the prefix would stop
  // the system from resolving them.
  return wide;
}

}  // namespace Orvane::Platform
