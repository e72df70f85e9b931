#include "platform/path.h"

#include "platform/environment.h"

namespace Orvane::Platform {

bool IsPathFullyQualified(std::string_view path) noexcept { return !path.empty() && IsDirectorySeparator(path[0]); }

std::size_t RootLength(std::string_view path) noexcept { return IsPathFullyQualified(path) ? 1 : 0; }

namespace {

// Appends the segments of `text`, split where `isSeparator` says, to `out`, an absolute path
// in normal form that ends with "/": empty segments and "." are dropped, ".." drops the last
// segment (at the root it stays at the root), and a trailing "/" stays only where `text` ends
// with a separator.
template <class IsSeparator>
void AppendNormalized(std::string& out, std::string_view text, IsSeparator isSeparator) {
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = position;
    while (end < text.size() && !isSeparator(text[end])) {
      ++end;
    }
    const std::string_view segment = text.substr(position, end - position);
    position = end + 1;
    if (segment.empty() || segment == ".") {
      continue;
    }
    if (segment == "..") {
      if (out.size() > 1) {
        out.resize(out.rfind('/', out.size() - 2) + 1);
      }
      continue;
    }
    out += segment;
    out += '/';
  }
  if (out.size() > 1 && !text.empty() && !isSeparator(text.back())) {
    out.pop_back();
  }
}

}  // namespace

std::string GetFullPath(std::string_view path) {
  std::string input;
  if (!IsPathFullyQualified(path)) {
    input = CurrentDirectory();
    input += '/';
  }
  input += path;
  std::string result = "/";
  AppendNormalized(result, input, IsDirectorySeparator);
  return result;
}

// GetFullPath's rules over `rest` alone: the root is in normal form already.
void JoinUnderRoot(std::string_view root, std::string_view rest, std::string& out) {
  out.assign(root);
  AppendNormalized(out, rest, IsRequestPathSeparator);
}

}  // namespace Orvane::Platform
