#pragma once
// Run: starts the host, writes the status lines, serves until Ctrl+C or Ctrl+Break, then stops
// and releases the host in order. Returns only after the release; errors of the start or the
// stop leave it after the release.

#include <memory>

#include "hosting/web_host.h"

namespace Orvane::Hosting {

void Run(std::unique_ptr<IWebHost> host);

}  // namespace Orvane::Hosting
