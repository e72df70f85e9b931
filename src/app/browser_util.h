#pragma once
// Opening a URL in the user's browser.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_platform.h"
#include "platform/process.h"

namespace Orvane::App {

class BrowserUtil {
 public:
  BrowserUtil() = delete;

  // Starts url itself as a program, directly; when that fails in any way, opens it through
  // the system's opener: "cmd" with its start command on Windows, "xdg-open" on Linux,
  // "open" on macOS. On any other system the direct start's error leaves unchanged; an error
  // of the opener's start leaves in its place. Never waits for what it starts.
  static void OpenBrowser(const std::string& url);
};

namespace Detail {

using SystemTest = std::function<bool(Platform::OSPlatform)>;
using StartProcess = std::function<std::unique_ptr<Platform::Process>(const Platform::ProcessStartInfo&)>;

// OpenBrowser with the system test and the process start supplied by the caller.
void OpenBrowser(const std::string& url, const SystemTest& isOSPlatform, const StartProcess& start);

// "cmd" reads "&" as the end of a command: every "&" becomes "^&", left to right, each once.
// Nothing else changes, "^" included.
std::string EscapeAmpersands(std::string_view url);

// The argument text of "cmd" for opening url: "/c start " and the escaped url.
std::string CmdStartArguments(std::string_view url);

}  // namespace Detail

}  // namespace Orvane::App
