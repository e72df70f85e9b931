#include "hosting/static_file_stages.h"

#include <memory>
#include <utility>

#include "staticfiles/default_files.h"
#include "staticfiles/static_files.h"

namespace Orvane::Hosting {

IApplicationBuilder& UseDefaultFiles(IApplicationBuilder& app) {
  const IHostingEnvironment& environment = app.Environment();
  return app.Use([&environment](Http::RequestDelegate next) -> Http::RequestDelegate {
    auto stage = std::make_shared<const StaticFiles::DefaultFilesStage>(
        std::move(next), environment.WebRootFileProvider, StaticFiles::DefaultFilesOptions{});
    return [stage = std::move(stage)](Http::HttpContext& context) { stage->Invoke(context); };
  });
}

IApplicationBuilder& UseStaticFiles(IApplicationBuilder& app) {
  const IHostingEnvironment& environment = app.Environment();
  return app.Use([&environment](Http::RequestDelegate next) -> Http::RequestDelegate {
    auto stage = std::make_shared<const StaticFiles::StaticFilesStage>(std::move(next), environment.WebRootFileProvider);
    return [stage = std::move(stage)](Http::HttpContext& context) { stage->Invoke(context); };
  });
}

}  // namespace Orvane::Hosting
