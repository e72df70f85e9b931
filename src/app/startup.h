#pragma once
// The program's start-up class: the web host finds it and calls Configure once.

#include <string_view>

#include "hosting/application_builder.h"
#include "hosting/application_lifetime.h"

namespace Orvane {

class StartUp {
 public:
  static constexpr std::string_view FullName = "Orvane.StartUp";
  static constexpr std::string_view ModuleName = "Orvane";

  StartUp() {}
  void Configure(Hosting::IApplicationBuilder& app, Hosting::IApplicationLifetime& lifetime);
};

}  // namespace Orvane
