/*
 * Registers the callback for the started notification, sets up the file-serving stages and
 * describes StartUp to the web host.
 */
#include "app/startup.h"

#include "app/started_callback.h"
#include "hosting/startup_loader.h"
#include "hosting/static_file_stages.h"

namespace Orvane {

void StartUp::Configure(Hosting::IApplicationBuilder& app, Hosting::IApplicationLifetime& lifetime) {
  const Core::CancellationToken started = lifetime.ApplicationStarted();
  started.Register(App::StartedCallbackHolder::GetOrCreateCallback());
  // Comes before the static files, so a folder path can become its default document before files
  // are looked up.
  Hosting::UseDefaultFiles(app);
  Hosting::UseStaticFiles(app);
}

}  // namespace Orvane

template <>
Orvane::Hosting::StartupType Orvane::Hosting::StartupTypeOf<Orvane::StartUp>() {
  return StartupTypeBuilder<StartUp>("Orvane.StartUp", "Orvane")
      .Constructor<>()
      .Method("Configure", &StartUp::Configure, {"app", "lifetime"})
      .Build();
}
