#include "app/startup.h"

#include "hosting/startup_loader.h"

namespace Orvane {

void StartUp::Configure(Hosting::IApplicationBuilder& /*app*/, Hosting::IApplicationLifetime& /*lifetime*/) {}

}  // namespace Orvane

template <>
Orvane::Hosting::StartupType Orvane::Hosting::StartupTypeOf<Orvane::StartUp>() {
  return StartupTypeBuilder<StartUp>("Orvane.StartUp", "Orvane")
      .Constructor<>()
      .Method("Configure", &StartUp::Configure, {"app", "lifetime"})
      .Build();
}
