#include "platform/console_events.h"

#include <windows.h>

#include <mutex>
#include <utility>

#include "core/errors.h"
#include "platform/windows/console_control.h"
#include "platform/windows/system_message.h"

namespace Orvane::Platform {

namespace {

// Written once, before the handler is installed, and only read afterwards.
ConsoleEventHandler& InstalledHandler() {
  static ConsoleEventHandler handler;
  return handler;
}

}  // namespace

BOOL WINAPI ConsoleControlHandler(DWORD eventNumber) noexcept {
  // Closing the window, logging off and shutting down are left to the system, which then
  // ends the process without the orderly stop.
  if (eventNumber != CTRL_C_EVENT && eventNumber != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  const ConsoleEventHandler& handler = InstalledHandler();
  if (!handler) {
    return FALSE;
  }
  try {
    // On the thread the system called us on: the run's handler waits there until the run has
    // ended, which keeps the system from ending the process meanwhile.
    return handler(static_cast<int>(eventNumber)) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

void SubscribeConsoleEvents(ConsoleEventHandler handler) {
  static std::once_flag once;
  std::call_once(once, [&] {
    InstalledHandler() = std::move(handler);
    if (!::SetConsoleCtrlHandler(&ConsoleControlHandler, TRUE)) {
      const DWORD error = ::GetLastError();
      InstalledHandler() = nullptr;
      // The throw leaves the flag unset: a later call may try again.
      throw Core::Win32Exception(static_cast<int>(error), SystemMessageOrUnknown(error));
    }
  });
}

}  // namespace Orvane::Platform
