#pragma once
// Finding a start-up class's operations by the host's naming convention, creating its
// instance, and calling its configure operation with parameters supplied by type.

#include <memory>
#include <string_view>

#include "hosting/application_builder.h"
#include "hosting/application_lifetime.h"
#include "hosting/service_provider.h"
#include "hosting/startup_type.h"

namespace Orvane::Hosting {

template <>
struct TypeName<IApplicationBuilder> {
  static constexpr std::string_view FullName = "Orvane.Hosting.IApplicationBuilder";
};
template <>
struct TypeName<IApplicationLifetime> {
  static constexpr std::string_view FullName = "Orvane.Hosting.IApplicationLifetime";
};
template <>
struct TypeName<IHostingEnvironment> {
  static constexpr std::string_view FullName = "Orvane.Hosting.IHostingEnvironment";
};
template <>
struct TypeName<ServiceProvider> {
  static constexpr std::string_view FullName = "Orvane.Hosting.ServiceProvider";
};

struct StartupMethods {
  StartupType Type;
  std::shared_ptr<void> Instance;         // none when every operation found is static
  const MethodInfo* Configure = nullptr;  // always found
  const MethodInfo* ConfigureServices = nullptr;
  const MethodInfo* ConfigureContainer = nullptr;
};

// The searches for "Configure{0}", "Configure{0}Services" and "Configure{0}Container" with
// the environment name, then the instance. Throws InvalidOperationException with the
// host's texts when a search or the creation fails.
StartupMethods LoadStartupMethods(StartupType type, std::string_view environmentName, const ServiceProvider& services);

// Calls an operation found above. A parameter of exactly the pipeline builder's type gets
// `app` (when given); every other parameter the service of its type.
void InvokeStartupMethod(const StartupMethods& startup, const MethodInfo& method, IApplicationBuilder* app,
                         const ServiceProvider& services);

}  // namespace Orvane::Hosting
