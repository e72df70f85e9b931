#pragma once
// Failed file-system calls as errors of the system's kinds.
//
// The operating system's error code reaches a kind and a text in two steps: each system maps
// its own codes (errno, or the thread's last error on Windows) to the codes of the table below,
// and that one table gives every system the same kind and text for the same situation. Codes
// outside the table take the system's own message, which differs between systems.

#include <exception>
#include <string_view>

namespace Orvane::Platform {

// The codes that have a kind and a text of their own.
namespace IoErrorCodes {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int AccessDenied = 5;
inline constexpr int SharingViolation = 32;
inline constexpr int FileExists = 80;
inline constexpr int AlreadyExists = 183;
inline constexpr int PathTooLong = 206;
inline constexpr int OperationAborted = 995;
}  // namespace IoErrorCodes

// What the failed call was doing: an existing name means something else when a folder is made.
enum class IoAction { Access, CreateDirectory };

// The error for a code of the table, with `path` in its text (an empty path: the text without
// a path). Any other code gives an IOException with `systemMessage`, followed by " : '", the
// path and "'" when there is a path.
std::exception_ptr IoErrorFromCode(int code, std::string_view path, std::string_view systemMessage);

// The error for the system's own error code, as above.
std::exception_ptr IoErrorFromNative(int nativeError, std::string_view path, IoAction action = IoAction::Access);
[[noreturn]] void ThrowIoError(int nativeError, std::string_view path, IoAction action = IoAction::Access);

// The calling thread's last error code of the system (errno, or the last error on Windows).
int LastNativeError() noexcept;

}  // namespace Orvane::Platform
