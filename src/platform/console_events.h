#pragma once
// Console control events: Ctrl+C (event 0) and Ctrl+Break (event 1).
//
// After SubscribeConsoleEvents the handler is called on a thread of its own for each event;
// it answers true when it handled the event. Before the subscription the keys end the process
// at once. On Linux and macOS Ctrl+C is SIGINT and Ctrl+Break is SIGQUIT: from the
// subscription on they are blocked in every thread started afterwards and taken by one signal
// thread, never handled inside an asynchronous signal handler. Every other termination signal
// keeps its default action.

#include <functional>

namespace Orvane::Platform {

inline constexpr int kCtrlCEvent = 0;
inline constexpr int kCtrlBreakEvent = 1;

using ConsoleEventHandler = std::function<bool(int eventNumber)>;

// Installs the handler once per process. Throws Win32Exception when the system refuses.
void SubscribeConsoleEvents(ConsoleEventHandler handler);

}  // namespace Orvane::Platform
