#include "app/browser_util.h"

namespace Orvane::App {

namespace Detail {

std::string EscapeAmpersands(std::string_view url) {
  std::string escaped;
  escaped.reserve(url.size());
  for (const char c : url) {
    if (c == '&') {
      escaped += '^';
    }
    escaped += c;
  }
  return escaped;
}

std::string CmdStartArguments(std::string_view url) { return "/c start " + EscapeAmpersands(url); }

void OpenBrowser(const std::string& url, const SystemTest& isOSPlatform, const StartProcess& start) {
  using Platform::OSPlatform;
  using Platform::ProcessStartInfo;
  try {
    start(ProcessStartInfo(url));
  } catch (...) {
    // A URL names no program, so this is the usual road, not an exception to report. The
    // systems are asked in this order, and the first that answers yes decides.
    if (isOSPlatform(OSPlatform::Windows)) {
      ProcessStartInfo startInfo("cmd", CmdStartArguments(url));
      startInfo.CreateNoWindow = true;
      start(startInfo);
    } else if (isOSPlatform(OSPlatform::Linux)) {
      start(ProcessStartInfo("xdg-open", url));
    } else if (isOSPlatform(OSPlatform::OSX)) {
      start(ProcessStartInfo("open", url));
    } else {
      throw;
    }
  }
}

}  // namespace Detail

void BrowserUtil::OpenBrowser(const std::string& url) {
  Detail::OpenBrowser(url, Platform::IsOSPlatform,
                      [](const Platform::ProcessStartInfo& startInfo) { return Platform::Process::Start(startInfo); });
}

}  // namespace Orvane::App
