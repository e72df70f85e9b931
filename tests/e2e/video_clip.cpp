/*
 * Makes the test video once and then reuses it: a non-empty clip in the cache folder is returned
 * at once, and otherwise ffmpeg encodes one that is renamed into place. Every failure writes its
 * reason through `error`, which therefore must not be null, and returns an empty string.
 */
#include "video_clip.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "child_process.h"

namespace Orvane::Testing {

std::string VideoClip(std::string* error) {
  const std::filesystem::path cache = ORVANE_E2E_CACHE;
  const std::filesystem::path clip = cache / "clip.webm";
  std::error_code ignored;
  // For a missing file this returns the largest possible number, not 0, so the error code has to
  // be checked along with the size.
  const auto kept = std::filesystem::file_size(clip, ignored);
  if (!ignored && kept > 0) {
    return clip.string();
  }
  const char* path = std::getenv("PATH");
  const std::string ffmpeg = FindProgram("ffmpeg", path != nullptr ? path : "/usr/bin:/bin");
  if (ffmpeg.empty()) {
    *error = "ffmpeg is not installed (scripts/setup installs it)";
    return {};
  }
  std::filesystem::create_directories(cache, ignored);
  // Made under a name of its own and renamed when complete, so that a run stopped halfway, or
  // another test program making it at the same time, never leaves a partial clip behind.
  const std::filesystem::path part = cache / ("clip." + std::to_string(::getpid()) + ".part.webm");
  // The cast drops any fraction: 10 gives "10", but 2.5 would give a clip of 2 seconds.
  const std::string duration = std::to_string(static_cast<int>(kVideoClipSeconds));
  ChildProcess child(ffmpeg, {"-hide_banner", "-loglevel", "error",
                              "-nostdin",     "-y",        "-f",
                              "lavfi",        "-i",        "testsrc=size=320x240:rate=25,noise=alls=40:allf=t",
                              "-t",           duration,    "-c:v",
                              "libvpx",       "-b:v",      "4M",
                              "-qmin",        "4",         "-qmax",
                              "12",           "-deadline", "realtime",
                              "-cpu-used",    "8",         "-an",
                              part.string()},
                     BaseEnvironment(), cache.string());
  const auto code = child.WaitForExit(std::chrono::seconds(50));
  if (code != 0) {
    std::filesystem::remove(part, ignored);
    *error = "ffmpeg failed: " + child.Errors();
    return {};
  }
  // Both names are in the same folder, so the rename replaces an existing clip in one step. The
  // call also clears `ignored` on success, so an error left by the earlier calls is not taken for
  // its own.
  std::filesystem::rename(part, clip, ignored);
  if (ignored) {
    *error = "cannot keep the clip: " + ignored.message();
    return {};
  }
  return clip.string();
}

}  // namespace Orvane::Testing
