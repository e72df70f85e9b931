#pragma once
// How the host learns of a start-up class: its full name, the module that holds it, how an
// instance is made and how its configure step is called.

#include <functional>
#include <memory>
#include <string>

#include "hosting/application_builder.h"
#include "hosting/application_lifetime.h"

namespace Orvane::Hosting {

struct StartupDescriptor {
  std::string FullName;    // "Orvane.StartUp"
  std::string ModuleName;  // "Orvane"
  std::function<std::shared_ptr<void>()> Create;
  std::function<void(void* instance, IApplicationBuilder& app, IApplicationLifetime& lifetime)> Configure;
};

// A class T with a public parameterless constructor, a Configure(IApplicationBuilder&,
// IApplicationLifetime&) and the static texts FullName and ModuleName.
template <class T>
StartupDescriptor DescribeStartup() {
  StartupDescriptor d;
  d.FullName = std::string(T::FullName);
  d.ModuleName = std::string(T::ModuleName);
  d.Create = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
  d.Configure = [](void* instance, IApplicationBuilder& app, IApplicationLifetime& lifetime) {
    static_cast<T*>(instance)->Configure(app, lifetime);
  };
  return d;
}

}  // namespace Orvane::Hosting
