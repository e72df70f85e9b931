#pragma once
// The stages that serve the web root, added to the request pipeline with their default
// settings. Each stage is created once, when the pipeline is composed, and takes the host's
// web-root file view then.

#include "hosting/application_builder.h"

namespace Orvane::Hosting {

// Appends the default-document stage. The composition fails with "Missing FileProvider." when
// the host has no web-root file view.
IApplicationBuilder& UseDefaultFiles(IApplicationBuilder& app);

// Appends the static-file stage, which builds its content-type table when it is created. The
// composition fails with "Missing FileProvider." when the host has no web-root file view.
IApplicationBuilder& UseStaticFiles(IApplicationBuilder& app);

}  // namespace Orvane::Hosting
