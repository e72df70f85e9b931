/*
 * Turns the server's start into a browser visit: the cached callback calls OnStarted, which puts
 * the local clock's ticks into a URL and hands it to BrowserUtil. The holder instance and the
 * callback slot live together in one static object.
 */
#include "app/started_callback.h"

#include "app/browser_util.h"
#include "core/date_time_ticks.h"
#include "platform/local_clock.h"

namespace Orvane::App {

std::string BrowserUrl(std::int64_t ticks) {
  std::string url(kBrowserUrlPrefix);
  url += Core::TickText(ticks);
  return url;
}

// Being a nested type, it may use the holder's private constructor.
struct StartedCallbackHolder::Statics {
  StartedCallbackHolder instance;
  Callback slot;
};

StartedCallbackHolder::Statics& StartedCallbackHolder::GetStatics() {
  // A function-local static: initialised exactly once, and a thread that arrives while that
  // runs waits for it.
  static Statics statics;
  return statics;
}

const StartedCallbackHolder& StartedCallbackHolder::Instance() { return GetStatics().instance; }

const StartedCallbackHolder::Callback& StartedCallbackHolder::CachedCallback() { return GetStatics().slot; }

const StartedCallbackHolder::Callback& StartedCallbackHolder::GetOrCreateCallback() {
  Statics& statics = GetStatics();
  if (!statics.slot) {
    // A raw pointer is enough here, because the instance sits in the same static object as the
    // slot.
    const StartedCallbackHolder* instance = &statics.instance;
    statics.slot = [instance] { instance->OnStarted(); };
  }
  return statics.slot;
}

void StartedCallbackHolder::OnStarted() const { BrowserUtil::OpenBrowser(BrowserUrl(Platform::LocalNowTicks())); }

}  // namespace Orvane::App
