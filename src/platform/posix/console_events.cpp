#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "core/errors.h"
#include "platform/console_events.h"

namespace Orvane::Platform {

namespace {

sigset_t ConsoleSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  return set;
}

// Takes the console signals one after another and hands each to the handler on a thread of
// its own, so that a press during a stop (whose handler waits) is still received.
void SignalLoop(ConsoleEventHandler handler, sigset_t set) {
  for (;;) {
    int signalNumber = 0;
    if (sigwait(&set, &signalNumber) != 0) {
      continue;
    }
    const int eventNumber = signalNumber == SIGINT ? kCtrlCEvent : kCtrlBreakEvent;
    std::thread([handler, eventNumber, signalNumber] {
      if (!handler(eventNumber)) {
        // Not handled: the default action ends the process, as without a handler.
        signal(signalNumber, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signalNumber);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signalNumber);
      }
    }).detach();
  }
}

}  // namespace

void SubscribeConsoleEvents(ConsoleEventHandler handler) {
  static std::once_flag once;
  std::call_once(once, [&] {
    sigset_t set = ConsoleSignals();
    // Threads inherit the mask: every thread started from here on leaves the signals to the
    // signal thread.
    const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (error != 0) {
      throw Core::Win32Exception(error, std::strerror(error));
    }
    std::thread(SignalLoop, std::move(handler), set).detach();
  });
}

}  // namespace Orvane::Platform
