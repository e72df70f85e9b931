#pragma once
// A WebM video of a few MB for the end-to-end tests, made with ffmpeg rather than kept in the
// tree: ten seconds of VP8 test pattern under noise, which keeps it from compressing away.

#include <string>

namespace Orvane::Testing {

inline constexpr double kVideoClipSeconds = 10;

// The clip's path in the build folder, made on the first call of a build and kept for later
// runs; empty with the reason in `error` when it cannot be made.
std::string VideoClip(std::string* error);

}  // namespace Orvane::Testing
