#pragma once
// The web host: starts the server with the pipeline that the start-up class configures,
// raises the lifetime's notifications, and stops and releases everything in order.

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "hosting/application_lifetime.h"
#include "hosting/host_services.h"
#include "hosting/host_settings.h"
#include "hosting/hosting_environment.h"
#include "hosting/service_provider.h"
#include "hosting/startup_loader.h"

namespace Orvane::Hosting {

// The host options: fixed from the host settings when Build runs.
struct WebHostOptions {
  std::string ApplicationName;
  std::vector<std::string> HostingStartupAssemblies;
  std::vector<std::string> HostingStartupExcludeAssemblies;
  bool DetailedErrors = false;
  bool CaptureStartupErrors = false;
  std::string Environment;
  std::string WebRoot;
  std::string ContentRootPath;
  bool PreventHostingStartup = false;
  bool SuppressStatusMessages = false;
  std::chrono::seconds ShutdownTimeout{5};
};

class IWebHost {
 public:
  virtual ~IWebHost() = default;  // releases the host: stops it first when it has not stopped
  virtual void Start() = 0;
  virtual void Stop() = 0;  // once; within the shut-down time-out
  virtual const WebHostOptions& Options() const = 0;
  virtual const IHostingEnvironment& Environment() const = 0;
  virtual ApplicationLifetime& Lifetime() = 0;
  // The server's address list; empty before the start.
  virtual std::vector<std::string> Addresses() const = 0;
};

class WebHost final : public IWebHost {
 public:
  WebHost(HostSettings settings, WebHostOptions options, IHostingEnvironment environment, HostServices services);
  ~WebHost() override;

  // Finds the start-up class's operations and creates its instance. A failure is thrown, or
  // held for the start when start-up errors are captured.
  void Initialize();

  void Start() override;
  void Stop() override;
  const WebHostOptions& Options() const override { return options_; }
  const IHostingEnvironment& Environment() const override { return environment_; }
  ApplicationLifetime& Lifetime() override { return lifetime_; }
  std::vector<std::string> Addresses() const override;

 private:
  Http::RequestDelegate BuildApplication();
  Http::RequestDelegate ErrorPageApplication(std::exception_ptr error) const;

  HostSettings settings_;
  WebHostOptions options_;
  IHostingEnvironment environment_;
  HostServices services_;
  ApplicationLifetime lifetime_;
  ServiceProvider provider_;
  std::exception_ptr startupError_;
  StartupMethods startup_;
  std::unique_ptr<Server::KestrelServer> server_;
  // Asks for the stop when the server can no longer accept; joined before the host goes.
  std::thread acceptFailureStopper_;
  std::once_flag acceptFailureOnce_;
  bool stopped_ = false;
};

}  // namespace Orvane::Hosting
