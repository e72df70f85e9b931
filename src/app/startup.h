#pragma once
// The program's start-up class: the web host finds it and calls Configure once.

#include <string_view>

#include "hosting/application_builder.h"
#include "hosting/application_lifetime.h"
#include "hosting/startup_type.h"

namespace Orvane {

class StartUp {
 public:
  StartUp() {}
  void Configure(Hosting::IApplicationBuilder& app, Hosting::IApplicationLifetime& lifetime);
};

}  // namespace Orvane

// How the web host sees StartUp: its constructor and its Configure.
template <>
Orvane::Hosting::StartupType Orvane::Hosting::StartupTypeOf<Orvane::StartUp>();
