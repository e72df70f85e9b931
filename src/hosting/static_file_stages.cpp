#include "hosting/static_file_stages.h"

#include <memory>
#include <utility>

#include "staticfiles/default_files.h"
#include "staticfiles/static_files.h"

namespace Orvane::Hosting {

namespace {

// Appends a stage over the web root: created once, when the pipeline is composed, with the
// host's web-root file view as it is then and `settings` after it.
template <typename Stage, typename... Settings>
IApplicationBuilder& UseWebRootStage(IApplicationBuilder& app, Settings... settings) {
  const IHostingEnvironment& environment = app.Environment();
  return app.Use([&environment, settings...](Http::RequestDelegate next) -> Http::RequestDelegate {
    auto stage = std::make_shared<const Stage>(std::move(next), environment.WebRootFileProvider, settings...);
    return [stage = std::move(stage)](Http::HttpContext& context) { stage->Invoke(context); };
  });
}

}  // namespace

IApplicationBuilder& UseDefaultFiles(IApplicationBuilder& app) {
  return UseWebRootStage<StaticFiles::DefaultFilesStage>(app, StaticFiles::DefaultFilesOptions{});
}

IApplicationBuilder& UseStaticFiles(IApplicationBuilder& app) {
  return UseWebRootStage<StaticFiles::StaticFilesStage>(app);
}

}  // namespace Orvane::Hosting
