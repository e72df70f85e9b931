#pragma once
// The rule that keeps every looked-up path inside a file view's root.

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::FileProviders {

// Whether the path holds a character that no lookup accepts: the double quotation mark, "<",
// ">", "|", ":", "*", "?" or a control character (codes 0 to 31). ":" alone keeps out drive
// letters and alternate data streams.
bool HasForbiddenCharacter(std::string_view path) noexcept;

// The normalised absolute path that `path` names under `root`, or nothing when it names no
// place inside it. `root` is absolute, normalised and ends with a separator.
//  1. a forbidden character: nothing;
//  2. every leading "/" and "\" is dropped;
//  3. the rest is walked segment by segment, split at "/" and "\": ".." lowers a depth count,
//     "." and empty segments leave it, any other segment raises it; below zero at any point:
//     nothing. So a/../../plix/x, which climbs out and back in, is refused; a/../x passes;
//  4. root and rest are joined and normalised by the system's rules;
//  5. the result must begin with the root, its final separator included, ignoring letter
//     case; this also refuses what the system's normalisation maps elsewhere.
std::optional<std::string> ApplyPathRule(std::string_view root, std::string_view path);
// The same into `out`, reusing its room: false when the path names no place inside the root
// (`out` then holds nothing of use).
bool ApplyPathRule(std::string_view root, std::string_view path, std::string& out);

}  // namespace Orvane::FileProviders
