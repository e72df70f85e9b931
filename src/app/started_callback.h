#pragma once
// The started callback: once the server listens, it opens the site in the user's browser at
// the browser URL, whose query changes with every start so the browser asks for a fresh page.
//
// The callback keeps no data. It is reached through one callback object in a static slot
// that lives as long as the process: empty at first, filled by the first run of Configure
// and reused by any later run. The holder's single instance, to which the callback object is
// bound, is created by the holder's static initialisation, which runs once, on the first
// access to its static slots; a thread that arrives meanwhile waits for it to finish.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Orvane::App {

inline constexpr std::string_view kBrowserUrlPrefix = "http://localhost:5000/?t=";

// The browser URL for a tick count: the prefix and the count's plain decimal text.
std::string BrowserUrl(std::int64_t ticks);

class StartedCallbackHolder {
 public:
  using Callback = std::function<void()>;

  StartedCallbackHolder(const StartedCallbackHolder&) = delete;
  StartedCallbackHolder& operator=(const StartedCallbackHolder&) = delete;

  // The holder's single instance.
  static const StartedCallbackHolder& Instance();

  // The static slot as it stands: an empty function until it is filled.
  static const Callback& CachedCallback();

  // The callback object for registering on ApplicationStarted: the slot's content, after
  // filling it with a callback bound to Instance() if it was empty. Configure runs on one
  // thread, so the slot is written without a lock.
  static const Callback& GetOrCreateCallback();

  // The started callback: reads the local clock once, forms the browser URL and hands it to
  // BrowserUtil::OpenBrowser, returning when that returns. It catches nothing.
  void OnStarted() const;

 private:
  StartedCallbackHolder() = default;
  struct Statics;
  static Statics& GetStatics();
};

}  // namespace Orvane::App
