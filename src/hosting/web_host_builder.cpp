/*
 * Gathers settings and registration actions, then turns them into one initialised web host.
 * UseSetting changes the settings at once, whereas actions given to ConfigureServices wait for
 * Build and run there in the order added. Build fixes the options, resolves the site's folders,
 * runs the actions, prints notices about obsolete variables, and creates and initialises the host.
 * The free Use functions go through those two builder calls, so they have an effect only before
 * Build.
 */
#include "hosting/web_host_builder.h"

#include <utility>

#include "core/errors.h"
#include "core/log.h"
#include "platform/console.h"
#include "hosting/site_folder.h"
#include "platform/environment.h"

namespace Orvane::Hosting {

namespace Keys = HostSettingKeys;

namespace {

// The application name when none is set, and the one module name that ScanStartupModules never
// warns about.
constexpr std::string_view kEntryModuleName = "Orvane";

// The obsolete variables, in the order their lines are written.
struct ObsoleteVariable {
  std::string_view Name;
  std::string_view Line;
};
constexpr ObsoleteVariable kObsoleteVariables[] = {
    {"Hosting:Environment",
     "The environment variable 'Hosting:Environment' is obsolete and has been replaced with 'ASPNETCORE_ENVIRONMENT'"},
    {"ASPNET_ENV",
     "The environment variable 'ASPNET_ENV' is obsolete and has been replaced with 'ASPNETCORE_ENVIRONMENT'"},
    {"ASPNETCORE_SERVER.URLS",
     "The environment variable 'ASPNETCORE_SERVER.URLS' is obsolete and has been replaced with 'ASPNETCORE_URLS'"},
};

// Looks at names alone, so a variable with an empty value counts as present.
bool EnvironmentHas(const EnvironmentSnapshot& environment, std::string_view name) {
  for (const auto& [key, value] : environment) {
    if (Platform::EnvironmentNamesEqual(key, name)) {
      return true;
    }
  }
  return false;
}

// A key that is present but empty is treated like an absent one and gives the fallback.
std::string ValueOr(const std::optional<std::string>& value, std::string_view fallback) {
  return value && !value->empty() ? *value : std::string(fallback);
}

WebHostOptions ReadOptions(const HostSettings& settings) {
  WebHostOptions o;
  o.ApplicationName = ValueOr(settings.Get(Keys::ApplicationName), kEntryModuleName);
  o.HostingStartupAssemblies = ParseList(settings.Get(Keys::HostingStartupAssemblies));
  o.HostingStartupExcludeAssemblies = ParseList(settings.Get(Keys::HostingStartupExcludeAssemblies));
  o.DetailedErrors = ParseBoolean(settings.Get(Keys::DetailedErrors));
  o.CaptureStartupErrors = ParseBoolean(settings.Get(Keys::CaptureStartupErrors));
  o.Environment = ValueOr(settings.Get(Keys::Environment), "");
  o.WebRoot = ValueOr(settings.Get(Keys::WebRoot), "");
  o.ContentRootPath = ValueOr(settings.Get(Keys::ContentRoot), "");
  o.PreventHostingStartup = ParseBoolean(settings.Get(Keys::PreventHostingStartup));
  o.SuppressStatusMessages = ParseBoolean(settings.Get(Keys::SuppressStatusMessages));
  // "10" gives ten seconds; "1.5", "-1" or no value gives the default of 5.
  o.ShutdownTimeout = std::chrono::seconds(ParseSeconds(settings.Get(Keys::ShutdownTimeoutSeconds), 5));
  return o;
}

// The start-up modules: the application's, then the listed ones, without the excluded ones
// and without repeats (ignoring case). None of them holds additions for the builder.
void ScanStartupModules(const WebHostOptions& options) {
  std::vector<std::string> names{options.ApplicationName};
  for (const auto& name : options.HostingStartupAssemblies) {
    names.push_back(name);
  }
  for (const auto& name : names) {
    bool excluded = false;
    for (const auto& exclude : options.HostingStartupExcludeAssemblies) {
      excluded = excluded || Core::EqualsIgnoreCase(exclude, name);
    }
    // The exclusions apply to the application's own name too. With the application "Orvane", the
    // list "A;B" and the exclusion "b", only A is warned about.
    if (!excluded && !Core::EqualsIgnoreCase(name, kEntryModuleName)) {
      Core::Log::Write(Core::LogLevel::Warning, 0,
                       "Startup assembly " + name + " failed to execute. See the inner exception for more details.");
    }
  }
}

}  // namespace

WebHostBuilder::WebHostBuilder() : WebHostBuilder(Platform::EnvironmentVariables()) {}

// Takes the settings from the given snapshot; the check for obsolete variables in Build still
// reads the process environment itself.
WebHostBuilder::WebHostBuilder(const EnvironmentSnapshot& environment)
    : settings_(HostSettings::FromEnvironment(environment)) {}

IWebHostBuilder& WebHostBuilder::ConfigureServices(std::function<void(HostServices&)> configure) {
  // Only stored here. When Build runs it, it sees what the earlier registrations have already put
  // into the services.
  registrations_.push_back(std::move(configure));
  return *this;
}

IWebHostBuilder& WebHostBuilder::UseSetting(std::string_view key, std::optional<std::string> value) {
  settings_.Set(key, std::move(value));
  return *this;
}

std::optional<std::string> WebHostBuilder::GetSetting(std::string_view key) const { return settings_.Get(key); }

std::unique_ptr<IWebHost> WebHostBuilder::Build() {
  if (built_) {
    throw Core::InvalidOperationException("WebHostBuilder allows creation only of a single instance of WebHost");
  }
  // Set before the steps that can throw, so a builder whose Build failed cannot be used for a
  // second attempt.
  built_ = true;

  // A copy of the values as they are now: registrations that run later in Build cannot alter these
  // options through UseSetting.
  WebHostOptions options = ReadOptions(settings_);
  if (!options.PreventHostingStartup) {
    ScanStartupModules(options);
  }

  // Throws when the content root is not an existing folder, which ends Build before a registration
  // has run.
  SiteFolders folders = ResolveSiteFolders(options.ContentRootPath, options.WebRoot);
  IHostingEnvironment environment;
  environment.ContentRootPath = std::move(folders.ContentRootPath);
  environment.ContentRootFileProvider = std::move(folders.ContentRootFileProvider);
  environment.WebRootPath = std::move(folders.WebRootPath);
  environment.WebRootFileProvider = std::move(folders.WebRootFileProvider);
  // Only the host's environment gets the default name; options.Environment stays empty when the
  // setting is missing.
  environment.EnvironmentName = options.Environment.empty() ? "Production" : options.Environment;
  environment.ApplicationName = options.ApplicationName;

  HostServices services;
  for (auto& registration : registrations_) {
    registration(services);
  }

  if (!options.SuppressStatusMessages) {
    // Read afresh, so variables set since the builder was created are noticed as well.
    const EnvironmentSnapshot now = Platform::EnvironmentVariables();
    for (const auto& variable : kObsoleteVariables) {
      if (EnvironmentHas(now, variable.Name)) {
        Platform::WriteConsoleLine(Platform::ConsoleStream::Out, variable.Line);
      }
    }
  }

  // Settings and options are copied into the host, which therefore does not depend on the
  // builder's lifetime.
  auto host = std::make_unique<WebHost>(settings_, options, std::move(environment), std::move(services));
  // When this throws, the unique_ptr destroys the host, and its destructor still runs Stop, with
  // no server to stop.
  host->Initialize();
  return host;
}

IWebHostBuilder& UseKestrel(IWebHostBuilder& builder) {
  return builder.ConfigureServices([](HostServices& services) {
    // Tested when Build runs the action, not when UseKestrel is called: a factory set by an
    // earlier registration stays, and a second UseKestrel changes nothing.
    if (!services.ServerFactory) {
      services.ServerFactory = [](const Server::KestrelServerOptions& options) {
        return std::make_unique<Server::KestrelServer>(options);
      };
    }
  });
}

IWebHostBuilder& UseContentRoot(IWebHostBuilder& builder, const std::optional<std::string>& contentRoot) {
  // Only a missing value is refused. An empty one is stored, and the folder resolution then takes
  // the program's base folder.
  if (!contentRoot) {
    throw Core::ArgumentNullException("contentRoot");
  }
  return builder.UseSetting(Keys::ContentRoot, *contentRoot);
}

IWebHostBuilder& UseWebRoot(IWebHostBuilder& builder, const std::optional<std::string>& webRoot) {
  // An empty value passes here as well; ReadOptions hands it on as an empty web root.
  if (!webRoot) {
    throw Core::ArgumentNullException("webRoot");
  }
  return builder.UseSetting(Keys::WebRoot, *webRoot);
}

IWebHostBuilder& UseStartup(IWebHostBuilder& builder, StartupType startup) {
  // Must precede the move of `startup` below, which would leave the module name unspecified. The
  // name is set at once, so a later UseSetting can still replace it.
  builder.UseSetting(Keys::ApplicationName, startup.ModuleName);
  return builder.ConfigureServices(
      [startup = std::move(startup)](HostServices& services) { services.Startup = startup; });
}

}  // namespace Orvane::Hosting
