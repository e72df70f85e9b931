#pragma once
// Path texts: separators, roots, joining and normalisation into an absolute path.
//
// A path of the system uses the system's separators: "/" on Linux and macOS, where "\" is an
// ordinary character of a name, and "/" or "\" on Windows. Request paths are another matter:
// there "/" and "\" separate names on every system (IsRequestPathSeparator). Normalisation
// only rewrites text: it asks the file system nothing, so symbolic links are left for the file
// system to follow.

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvane::Platform {

#if defined(_WIN32)
inline constexpr char kDirectorySeparator = '\\';
inline constexpr std::string_view kDirectorySeparators = "/\\";
#else
inline constexpr char kDirectorySeparator = '/';
inline constexpr std::string_view kDirectorySeparators = "/";
#endif

constexpr bool IsDirectorySeparator(char c) noexcept {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// A separator of names in a request path, on every system.
constexpr bool IsRequestPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

// Whether the path names one place without the current directory or drive: "/x" on Linux and
// macOS; "C:\x" or "\\server\share" on Windows.
bool IsPathFullyQualified(std::string_view path) noexcept;

// The length of the path's root: "/" on Linux and macOS; "C:\", "\\server\share\" or the
// extended forms on Windows. 0 when the path has none.
std::size_t RootLength(std::string_view path) noexcept;

// The path made absolute (against the current directory when it is not) with the system's
// separator throughout, empty segments and "." dropped and ".." resolved (never above the
// root). A trailing separator stays. Throws as the current-directory query does.
std::string GetFullPath(std::string_view path);

// Sets `out` to `root` joined with `rest` and normalised, as GetFullPath normalises that
// joined text once the request separators of `rest` ("/" and "\") are the system's. `root` is
// absolute, normalised and ends with a separator; the segments of `rest` never climb above
// its start. Reuses the room that `out` has. Throws as GetFullPath does.
void JoinUnderRoot(std::string_view root, std::string_view rest, std::string& out);

// `first` and `second` with one separator between them; `second` alone when it is rooted.
std::string JoinPath(std::string_view first, std::string_view second);

// The path up to its last separator (the root itself kept whole); trailing separators ignored.
std::string ParentPath(std::string_view path);

// The text after the path's last separator.
std::string_view FileName(std::string_view path) noexcept;

// The path with one separator at its end.
std::string WithTrailingSeparator(std::string_view path);

}  // namespace Orvane::Platform
