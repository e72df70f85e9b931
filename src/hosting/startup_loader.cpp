/*
 * Picks a start-up class's operations out of its description by name, makes the instance they need
 * and calls them with arguments looked up by type. LoadStartupMethods has to run first, since
 * InvokeStartupMethod works on the StartupMethods it returns. Failed lookups of Configure, of a
 * constructor or of a service surface as InvalidOperationException.
 */
#include "hosting/startup_loader.h"

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text.h"

namespace Orvane::Hosting {

namespace {

// Selects the rules FindMethod applies: Configure must exist and return nothing, while the other
// two give nullptr when the operation is absent or its return type does not fit.
enum class Search { Configure, Services, Container };

std::string WithEnvironment(std::string_view pattern, std::string_view environment) {
  std::string name(pattern);
  // The pattern must contain "{0}"; otherwise find gives npos and replace throws
  // std::out_of_range.
  name.replace(name.find("{0}"), 3, environment);
  return name;
}

std::vector<const MethodInfo*> Named(const StartupType& type, std::string_view name) {
  std::vector<const MethodInfo*> found;
  for (const auto& method : type.Methods) {
    // Letter case is ignored, so two methods whose names differ only in case count as overloads
    // and make FindMethod throw.
    if (Core::EqualsIgnoreCase(method.Name, name)) {
      found.push_back(&method);
    }
  }
  return found;
}

const MethodInfo* FindMethod(const StartupType& type, std::string_view pattern, std::string_view environment,
                             Search search) {
  const std::string withName = WithEnvironment(pattern, environment);
  const std::string withoutName = WithEnvironment(pattern, "");
  const MethodInfo* found = nullptr;
  // The name with the environment goes first: for "Staging", "ConfigureStagingServices" is
  // preferred to "ConfigureServices". Once it is found, the general name is not looked at, not
  // even for overloads.
  for (const std::string& name : {withName, withoutName}) {
    const auto candidates = Named(type, name);
    if (candidates.size() > 1) {
      throw Core::InvalidOperationException("Having multiple overloads of method '" + name + "' is not supported.");
    }
    if (candidates.size() == 1) {
      found = candidates.front();
      break;
    }
  }
  if (found == nullptr) {
    if (search == Search::Configure) {
      throw Core::InvalidOperationException("A public method named '" + withName + "' or '" + withoutName +
                                            "' could not be found in the '" + type.FullName + "' type.");
    }
    return nullptr;
  }
  // The return type is judged after the choice is made, so an environment-specific method of the
  // wrong type does not fall back to the general one.
  const bool isVoid = found->ReturnTypeName == TypeName<void>::FullName;
  switch (search) {
    case Search::Configure:
      if (!isVoid) {
        throw Core::InvalidOperationException("The '" + found->Name + "' method in the type '" + type.FullName +
                                              "' must have a return type of 'Void'.");
      }
      return found;
    case Search::Services:
      // Only an operation that returns nothing or a replacement for the host's services counts.
      return isVoid || found->ReturnTypeName == TypeName<ServiceProvider>::FullName ? found : nullptr;
    case Search::Container:
      return isVoid ? found : nullptr;
  }
  return nullptr;
}

std::shared_ptr<void> CreateInstance(const StartupType& type, const ServiceProvider& services) {
  if (type.Constructors.empty()) {
    throw Core::InvalidOperationException("A suitable constructor for type '" + type.FullName +
                                          "' could not be located. Ensure the type is concrete and services are "
                                          "registered for all parameters of a public constructor.");
  }
  // Only the constructor described first is tried, so the order in the description matters; a
  // parameter it cannot resolve throws even if a later constructor would fit.
  const ConstructorInfo& constructor = type.Constructors.front();
  Arguments arguments;
  for (const auto& parameter : constructor.Parameters) {
    void* service = services.Find(parameter.TypeFullName);
    if (service == nullptr) {
      throw Core::InvalidOperationException("Unable to resolve service for type '" + parameter.TypeFullName +
                                            "' while attempting to activate '" + type.FullName + "'.");
    }
    // Kept in parameter order, because the invoker casts each pointer by its index to the declared
    // type without a check.
    arguments.push_back(service);
  }
  return constructor.Invoke(arguments);
}

}  // namespace

StartupMethods LoadStartupMethods(StartupType type, std::string_view environmentName, const ServiceProvider& services) {
  StartupMethods startup;
  // Stored before the searches, since the method pointers they return point into
  // startup.Type.Methods. Moving the result keeps them valid, but a copy's pointers would still
  // refer to the original's elements.
  startup.Type = std::move(type);
  startup.Configure = FindMethod(startup.Type, "Configure{0}", environmentName, Search::Configure);
  startup.ConfigureServices = FindMethod(startup.Type, "Configure{0}Services", environmentName, Search::Services);
  startup.ConfigureContainer = FindMethod(startup.Type, "Configure{0}Container", environmentName, Search::Container);
  bool needsInstance = false;
  // One non-static operation is enough to need the instance; with only static ones, the class
  // needs no usable constructor.
  for (const MethodInfo* method : {startup.Configure, startup.ConfigureServices, startup.ConfigureContainer}) {
    needsInstance = needsInstance || (method != nullptr && !method->IsStatic);
  }
  if (needsInstance) {
    startup.Instance = CreateInstance(startup.Type, services);
  }
  return startup;
}

void InvokeStartupMethod(const StartupMethods& startup, const MethodInfo& method, IApplicationBuilder* app,
                         const ServiceProvider& services) {
  Arguments arguments;
  for (const auto& parameter : method.Parameters) {
    // Without `app`, a builder parameter is looked up among the services like any other type.
    if (app != nullptr && parameter.TypeFullName == TypeName<IApplicationBuilder>::FullName) {
      arguments.push_back(app);
      continue;
    }
    void* service = services.Find(parameter.TypeFullName);
    if (service == nullptr) {
      throw Core::InvalidOperationException(
          "Could not resolve a service of type '" + parameter.TypeFullName + "' for the parameter '" + parameter.Name +
              "' of method '" + method.Name + "' on type '" + startup.Type.FullName + "'.",
          std::make_exception_ptr(Core::InvalidOperationException("No service for type '" + parameter.TypeFullName +
                                                                  "' has been registered.")));
    }
    arguments.push_back(service);
  }
  // The instance pointer is null when every operation found is static; the invoker of a static
  // method ignores it.
  method.Invoke(startup.Instance.get(), arguments);
}

}  // namespace Orvane::Hosting
