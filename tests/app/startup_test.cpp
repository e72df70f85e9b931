#include "app/startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/started_callback.h"
#include "fileproviders/physical_file_provider.h"
#include "http/header_names.h"
#include "testing/temp_folder.h"

namespace Orvane {
namespace {

using Log = std::vector<std::string>;

// A pipeline builder that keeps the stage factories it is given and writes down each call.
class RecordingBuilder final : public Hosting::IApplicationBuilder {
 public:
  RecordingBuilder(Log& log, const Hosting::IHostingEnvironment& environment) : log_(log), environment_(environment) {}
  IApplicationBuilder& Use(Hosting::Middleware middleware) override {
    log_.push_back("Use");
    stages.push_back(std::move(middleware));
    return *this;
  }
  Http::RequestDelegate Build() override {
    log_.push_back("Build");
    return {};
  }
  const Hosting::IHostingEnvironment& Environment() const override { return environment_; }

  std::vector<Hosting::Middleware> stages;

 private:
  Log& log_;
  const Hosting::IHostingEnvironment& environment_;
};

class RecordingLifetime final : public Hosting::IApplicationLifetime {
 public:
  explicit RecordingLifetime(Log& log) : log_(log) {}
  Core::CancellationToken ApplicationStarted() const override {
    log_.push_back("ApplicationStarted");
    return started_.Token();
  }
  Core::CancellationToken ApplicationStopping() const override {
    log_.push_back("ApplicationStopping");
    return {};
  }
  Core::CancellationToken ApplicationStopped() const override {
    log_.push_back("ApplicationStopped");
    return {};
  }
  void StopApplication() override { log_.push_back("StopApplication"); }

 private:
  Log& log_;
  // Never raised here: the browser is not opened.
  Core::CancellationTokenSource started_;
};

// What a stage does on its own with a GET, the end of the pipeline behind it.
struct StageAnswer {
  bool handedOn = false;
  int status = 0;
  std::string location;
};

StageAnswer Ask(const Hosting::Middleware& middleware, std::string path) {
  StageAnswer answer;
  const Http::RequestDelegate stage = middleware([&answer](Http::HttpContext&) { answer.handedOn = true; });
  Http::HttpContext context;
  context.Request.Method = "GET";
  context.Request.Path = std::move(path);
  stage(context);
  answer.status = context.Response.StatusCode;
  answer.location = context.Response.Headers.Get(Http::HeaderNames::Location);
  return answer;
}

TEST(StartUp, ConfigureRegistersTheStartedCallbackThenAddsTheDefaultDocumentAndStaticFileStages) {
  Testing::TempFolder temp;
  temp.WriteFile("plix/docs/index.html", "docs");
  Hosting::IHostingEnvironment environment;
  environment.WebRootFileProvider = std::make_shared<FileProviders::PhysicalFileProvider>(temp.Path("plix"));
  Log log;
  RecordingBuilder app(log, environment);
  RecordingLifetime lifetime(log);

  StartUp().Configure(app, lifetime);

  EXPECT_EQ(log, (Log{"ApplicationStarted", "Use", "Use"}));
  EXPECT_TRUE(static_cast<bool>(App::StartedCallbackHolder::CachedCallback())) << "the slot is filled";
  ASSERT_EQ(app.stages.size(), 2u);
  const StageAnswer first = Ask(app.stages[0], "/docs");
  EXPECT_FALSE(first.handedOn);
  EXPECT_EQ(first.status, 301);
  EXPECT_EQ(first.location, "/docs/");
  // The second stage serves files and leaves folders alone.
  const StageAnswer file = Ask(app.stages[1], "/docs/index.html");
  EXPECT_FALSE(file.handedOn);
  EXPECT_EQ(file.status, 200);
  EXPECT_TRUE(Ask(app.stages[1], "/docs").handedOn);
}

}  // namespace
}  // namespace Orvane
