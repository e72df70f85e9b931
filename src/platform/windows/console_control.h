#pragma once
// The console control handler that SubscribeConsoleEvents installs (Windows only), reachable
// so that events the system cannot send everywhere (Ctrl+Break under some consoles) can be
// delivered the way the system delivers them.

#include <windows.h>

namespace Orvane::Platform {

// Hands Ctrl+C and Ctrl+Break to the subscribed handler and answers what it answers; every
// other event, and any event before the subscription, is answered FALSE (not handled).
BOOL WINAPI ConsoleControlHandler(DWORD eventNumber) noexcept;

}  // namespace Orvane::Platform
