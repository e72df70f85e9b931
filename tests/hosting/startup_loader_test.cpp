/*
 * Checks how a described start-up class is searched for its operations, created and called.
 * StartupTypeBuilder collects a name, constructors and methods into a StartupType;
 * LoadStartupMethods picks the operations for an environment and creates the instance;
 * InvokeStartupMethod then supplies the parameters and makes the call. Loading comes first, since
 * invoking takes both the operation and the instance from its result. A bad description or
 * constructor fails on loading, a missing service for an operation's parameter on invoking.
 */
#include "hosting/startup_loader.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace Orvane::Hosting {

// Has a type name but is never added to a ServiceProvider here, so that asking for it fails with a
// predictable text.
struct Unregistered {};
template <>
struct TypeName<Unregistered> {
  static constexpr std::string_view FullName = "Orvane.Tests.Unregistered";
};
template <>
struct TypeName<int> {
  static constexpr std::string_view FullName = "Int32";
};

namespace {

// One start-up class whose description each test shapes as it needs.
struct Probe {
  Probe() = default;
  // Serves the row whose constructor asks for a service that cannot be supplied.
  explicit Probe(Unregistered&) {}
  // Records the builder's address, so a test can check that the very object it passed in arrived.
  // ConfigureDevelopment records null instead, which tells the two apart.
  void Configure(IApplicationBuilder& app, IApplicationLifetime&) { calls.push_back(&app); }
  void ConfigureDevelopment(IApplicationBuilder&) { calls.push_back(nullptr); }
  void ConfigureWith(IApplicationBuilder&, Unregistered&) {}
  int ConfigureInt(IApplicationBuilder&) { return 1; }
  static void ConfigureStatic(IApplicationBuilder&) { ++staticCalls; }
  // Static because the loader creates the instance itself and tests look at the calls from
  // outside. The list outlives a test, so it must be cleared before its size is checked.
  static inline std::vector<IApplicationBuilder*> calls;
  static inline int staticCalls = 0;
};

using B = StartupTypeBuilder<Probe>;

// Loads with an empty set of services and returns the failure's message, or an empty text if
// loading succeeds. The default environment is why the expected messages speak of
// 'ConfigureProduction'.
std::string LoadError(StartupType type, std::string_view environment = "Production") {
  ServiceProvider services;
  try {
    LoadStartupMethods(std::move(type), environment, services);
  } catch (const Core::InvalidOperationException& e) {
    return e.Message();
  }
  return "";
}

// Overloads are found by name without regard to case: "configureproduction" clashes with
// "ConfigureProduction", and the message uses the name that was searched for. The constructor rows
// have a valid Configure, so their failures show that the instance is created during loading.
TEST(StartupLoader, SearchFailuresHaveTheHostsTexts) {
  struct Row {
    const char* name;
    StartupType type;
    std::string message;
  };
  const Row rows[] = {
      {"two overloads",
       B("Orvane.StartUp", "Orvane")
           .Constructor<>()
           .Method("Configure", &Probe::Configure)
           .Method("Configure", &Probe::ConfigureDevelopment)
           .Build(),
       "Having multiple overloads of method 'Configure' is not supported."},
      {"two overloads of the environment's name",
       B("Orvane.StartUp", "Orvane")
           .Constructor<>()
           .Method("ConfigureProduction", &Probe::Configure)
           .Method("configureproduction", &Probe::ConfigureDevelopment)
           .Build(),
       "Having multiple overloads of method 'ConfigureProduction' is not supported."},
      {"none at all", B("Orvane.StartUp", "Orvane").Constructor<>().Build(),
       "A public method named 'ConfigureProduction' or 'Configure' could not be found in the 'Orvane.StartUp' type."},
      {"a result", B("Orvane.StartUp", "Orvane").Constructor<>().Method("Configure", &Probe::ConfigureInt).Build(),
       "The 'Configure' method in the type 'Orvane.StartUp' must have a return type of 'Void'."},
      {"two services operations",
       B("Orvane.StartUp", "Orvane")
           .Constructor<>()
           .Method("Configure", &Probe::Configure)
           .Method("ConfigureServices", &Probe::ConfigureDevelopment)
           .Method("ConfigureServices", &Probe::ConfigureDevelopment)
           .Build(),
       "Having multiple overloads of method 'ConfigureServices' is not supported."},
      {"no public constructor", B("Orvane.StartUp", "Orvane").Method("Configure", &Probe::Configure).Build(),
       "A suitable constructor for type 'Orvane.StartUp' could not be located. Ensure the type is concrete and "
       "services are registered for all parameters of a public constructor."},
      {"a constructor parameter that cannot be supplied",
       B("Orvane.StartUp", "Orvane").Constructor<Unregistered&>().Method("Configure", &Probe::Configure).Build(),
       "Unable to resolve service for type 'Orvane.Tests.Unregistered' while attempting to activate "
       "'Orvane.StartUp'."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LoadError(row.type), row.message);
  }
}

TEST(StartupLoader, EnvironmentNameFirstThenPlainNameIgnoringCase) {
  ServiceProvider services;
  // Describes the class anew for both loads, with the plain name in lower case to show that its
  // spelling does not matter.
  auto type = [] {
    return B("Orvane.StartUp", "Orvane")
        .Constructor<>()
        .Method("configure", &Probe::Configure, {"app", "lifetime"})
        .Method("ConfigureDevelopment", &Probe::ConfigureDevelopment)
        .Build();
  };
  // No ConfigureProduction is described, so the search falls back to the plain name. Name keeps
  // the spelling from the description, "configure".
  EXPECT_EQ(LoadStartupMethods(type(), "Production", services).Configure->Name, "configure");
  // Both names are present here and the environment's own wins, although "development" differs in
  // case from the described name.
  EXPECT_EQ(LoadStartupMethods(type(), "development", services).Configure->Name, "ConfigureDevelopment");
  // A services operation with a result that is no replacement for the services is passed over.
  auto withServices = B("Orvane.StartUp", "Orvane")
                          .Constructor<>()
                          .Method("Configure", &Probe::Configure)
                          .Method("ConfigureServices", &Probe::ConfigureInt)
                          .Build();
  // The same int result that makes a Configure operation fail on loading just leaves
  // ConfigureServices null here.
  EXPECT_EQ(LoadStartupMethods(std::move(withServices), "Production", services).ConfigureServices, nullptr);
}

TEST(StartupLoader, ConfigureGetsTheBuilderAndTheLifetimeByType) {
  ApplicationLifetime lifetime;
  IHostingEnvironment environment;
  ApplicationBuilder app(environment);
  ServiceProvider services;
  // Services are found by type name, so the lifetime is registered under the interface that
  // Configure asks for and not under its concrete class.
  services.Add(TypeName<IApplicationLifetime>::FullName, static_cast<IApplicationLifetime*>(&lifetime));
  Probe::calls.clear();
  auto startup = LoadStartupMethods(
      B("Orvane.StartUp", "Orvane").Constructor<>().Method("Configure", &Probe::Configure, {"app", "lifetime"}).Build(),
      "Production", services);
  ASSERT_NE(startup.Instance, nullptr);
  // The two parameters have different sources: the builder is the one handed in here and was never
  // registered, while the lifetime is looked up in the services.
  InvokeStartupMethod(startup, *startup.Configure, &app, services);
  ASSERT_EQ(Probe::calls.size(), 1u);
  EXPECT_EQ(Probe::calls[0], &app);

  // A static configure operation needs no instance.
  auto statics = LoadStartupMethods(
      B("Orvane.StartUp", "Orvane").StaticMethod("Configure", &Probe::ConfigureStatic).Build(), "Production", services);
  // The description has no constructor, which fails on loading for an instance method, as in the
  // table above. With a static operation alone, loading succeeds and leaves the instance null.
  EXPECT_EQ(statics.Instance, nullptr);
  InvokeStartupMethod(statics, *statics.Configure, &app, services);
  EXPECT_EQ(Probe::staticCalls, 1);
}

TEST(StartupLoader, AParameterThatCannotBeSuppliedNamesItAndCarriesTheCause) {
  IHostingEnvironment environment;
  ApplicationBuilder app(environment);
  ServiceProvider services;
  // Loading succeeds although the second parameter cannot be supplied, because an operation's
  // parameters are looked up when it is invoked. The names listed with the method are what let the
  // error say 'thing'.
  auto startup = LoadStartupMethods(B("Orvane.StartUp", "Orvane")
                                        .Constructor<>()
                                        .Method("Configure", &Probe::ConfigureWith, {"app", "thing"})
                                        .Build(),
                                    "Production", services);
  try {
    InvokeStartupMethod(startup, *startup.Configure, &app, services);
    FAIL() << "no error";
  } catch (const Core::InvalidOperationException& e) {
    // The full text shows both levels: the outer error names the parameter, method and class, and
    // the inner one is the failed service lookup that caused it.
    EXPECT_EQ(Core::FullText(e),
              "Orvane.Core.InvalidOperationException: Could not resolve a service of type 'Orvane.Tests.Unregistered' "
              "for the parameter 'thing' of method 'Configure' on type 'Orvane.StartUp'. ---> "
              "Orvane.Core.InvalidOperationException: No service for type 'Orvane.Tests.Unregistered' has been "
              "registered.\r\n   --- End of inner exception stack trace ---");
  }
}

}  // namespace
}  // namespace Orvane::Hosting
