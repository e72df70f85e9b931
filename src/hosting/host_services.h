#pragma once
// The services that the builder's registration actions fill in, in the order they were added.

#include <functional>
#include <memory>
#include <optional>

#include "hosting/startup_type.h"
#include "server/kestrel_server.h"

namespace Orvane::Hosting {

struct HostServices {
  // The web host's server; registered by UseKestrel.
  std::function<std::unique_ptr<Server::KestrelServer>(const Server::KestrelServerOptions&)> ServerFactory;
  Server::KestrelServerOptions ServerOptions;
  // The start-up class; registered by UseStartup.
  std::optional<StartupType> Startup;
};

}  // namespace Orvane::Hosting
