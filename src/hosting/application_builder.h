#pragma once
// The request-pipeline builder handed to the start-up class's Configure. Stages are added in
// order; Build composes them, followed by the end of the pipeline, which answers 404.

#include <functional>
#include <vector>

#include "hosting/hosting_environment.h"
#include "http/http_context.h"

namespace Orvane::Hosting {

// A stage factory: given the next stage, returns this stage.
using Middleware = std::function<Http::RequestDelegate(Http::RequestDelegate next)>;

class IApplicationBuilder {
 public:
  virtual ~IApplicationBuilder() = default;
  virtual IApplicationBuilder& Use(Middleware middleware) = 0;
  virtual Http::RequestDelegate Build() = 0;
  // The host's environment, through which the stages find the web-root file view.
  virtual const IHostingEnvironment& Environment() const = 0;
};

class ApplicationBuilder final : public IApplicationBuilder {
 public:
  explicit ApplicationBuilder(const IHostingEnvironment& environment) : environment_(&environment) {}
  IApplicationBuilder& Use(Middleware middleware) override;
  Http::RequestDelegate Build() override;
  const IHostingEnvironment& Environment() const override { return *environment_; }

  // The end of the pipeline: 404, nothing written.
  static void EndOfPipeline(Http::HttpContext& context);

 private:
  const IHostingEnvironment* environment_;
  std::vector<Middleware> stages_;
};

}  // namespace Orvane::Hosting
