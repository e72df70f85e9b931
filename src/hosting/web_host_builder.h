/*
 * Declares the builder interface, its one implementation here and the free functions that extend
 * the call chain. Each configuring call returns the builder it was given, so calls can be chained
 * up to Build, which hands the finished host to the caller.
 */
#pragma once
// The web host builder: host settings from the environment, the chain of Use* calls, Build.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/host_services.h"
#include "hosting/host_settings.h"
#include "hosting/startup_type.h"
#include "hosting/web_host.h"

namespace Orvane::Hosting {

class IWebHostBuilder {
 public:
  virtual ~IWebHostBuilder() = default;
  // Works once per WebHostBuilder; a second call throws InvalidOperationException, even when the
  // first one failed.
  virtual std::unique_ptr<IWebHost> Build() = 0;
  // The callback runs during Build, not here, so whatever it captures by reference must live until
  // then.
  virtual IWebHostBuilder& ConfigureServices(std::function<void(HostServices&)> configure) = 0;
  virtual IWebHostBuilder& UseSetting(std::string_view key, std::optional<std::string> value) = 0;
  virtual std::optional<std::string> GetSetting(std::string_view key) const = 0;
};

class WebHostBuilder final : public IWebHostBuilder {
 public:
  // Reads the host settings from the process environment.
  WebHostBuilder();
  // For tests: from a given environment snapshot.
  explicit WebHostBuilder(const EnvironmentSnapshot& environment);

  std::unique_ptr<IWebHost> Build() override;
  IWebHostBuilder& ConfigureServices(std::function<void(HostServices&)> configure) override;
  IWebHostBuilder& UseSetting(std::string_view key, std::optional<std::string> value) override;
  std::optional<std::string> GetSetting(std::string_view key) const override;

 private:
  HostSettings settings_;
  // Kept in call order, which is the order Build runs them in.
  std::vector<std::function<void(HostServices&)>> registrations_;
  bool built_ = false;
};

IWebHostBuilder& UseKestrel(IWebHostBuilder& builder);
IWebHostBuilder& UseContentRoot(IWebHostBuilder& builder, const std::optional<std::string>& contentRoot);
IWebHostBuilder& UseWebRoot(IWebHostBuilder& builder, const std::optional<std::string>& webRoot);
IWebHostBuilder& UseStartup(IWebHostBuilder& builder, StartupType startup);

// Lets the caller name the start-up class as a template argument; StartupTypeOf turns it into the
// description that the overload above takes.
template <class T>
IWebHostBuilder& UseStartup(IWebHostBuilder& builder) {
  return UseStartup(builder, StartupTypeOf<T>());
}

}  // namespace Orvane::Hosting
