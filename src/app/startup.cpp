#include "app/startup.h"

namespace Orvane {

void StartUp::Configure(Hosting::IApplicationBuilder& /*app*/, Hosting::IApplicationLifetime& /*lifetime*/) {}

}  // namespace Orvane
