#include "hosting/static_file_stages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "fileproviders/physical_file_provider.h"
#include "http/header_names.h"
#include "testing/temp_folder.h"

namespace Orvane::Hosting {
namespace {

TEST(UseDefaultFiles, TheStageTakesTheWebRootViewWhenThePipelineIsComposed) {
  Testing::TempFolder temp;
  temp.WriteFile("plix/docs/index.html");
  IHostingEnvironment environment;
  ApplicationBuilder app(environment);
  EXPECT_EQ(&UseDefaultFiles(app), &app);

  // Adding the stage asks nothing of the host; composing it without a view is a start-up failure.
  try {
    app.Build();
    FAIL() << "no error";
  } catch (const Core::InvalidOperationException& error) {
    EXPECT_EQ(error.Message(), "Missing FileProvider.");
  }

  environment.WebRootFileProvider = std::make_shared<FileProviders::PhysicalFileProvider>(temp.Path("plix"));
  const Http::RequestDelegate pipeline = app.Build();
  environment.WebRootFileProvider.reset();  // the stage keeps the view it was given

  Http::HttpContext redirected;
  redirected.Request.Method = "GET";
  redirected.Request.Path = "/docs";
  pipeline(redirected);
  EXPECT_EQ(redirected.Response.StatusCode, 301);
  EXPECT_EQ(redirected.Response.Headers.Get(Http::HeaderNames::Location), "/docs/");

  // The rewritten request meets the end of the pipeline: nothing here serves the file.
  Http::HttpContext rewritten;
  rewritten.Request.Method = "GET";
  rewritten.Request.Path = "/docs/";
  pipeline(rewritten);
  EXPECT_EQ(rewritten.Request.Path, "/docs/index.html");
  EXPECT_EQ(rewritten.Response.StatusCode, 404);
  EXPECT_EQ(rewritten.Response.Body(), nullptr);
}

// A GET of `path` through the pipeline.
void Get(const Http::RequestDelegate& pipeline, std::string path, Http::HttpContext& context) {
  context.Request.Method = "GET";
  context.Request.Path = std::move(path);
  pipeline(context);
}

TEST(UseStaticFiles, TheStageServesFromTheViewItTookWhenThePipelineWasComposed) {
  Testing::TempFolder temp;
  temp.WriteFile("plix/site.css", "body{}");
  IHostingEnvironment environment;
  ApplicationBuilder app(environment);
  EXPECT_EQ(&UseStaticFiles(app), &app);
  EXPECT_THROW(app.Build(), Core::InvalidOperationException) << "no view yet";

  environment.WebRootFileProvider = std::make_shared<FileProviders::PhysicalFileProvider>(temp.Path("plix"));
  const Http::RequestDelegate pipeline = app.Build();
  environment.WebRootFileProvider.reset();

  Http::HttpContext served;
  Get(pipeline, "/site.css", served);
  EXPECT_EQ(served.Response.StatusCode, 200);
  EXPECT_EQ(served.Response.Headers.Get(Http::HeaderNames::ContentType), "text/css");
  ASSERT_NE(served.Response.Body(), nullptr);
  EXPECT_EQ(served.Response.Body()->Length(), 6);
  // What the stage does not answer meets the end of the pipeline.
  Http::HttpContext missing;
  Get(pipeline, "/other.css", missing);
  EXPECT_EQ(missing.Response.StatusCode, 404);
}

}  // namespace
}  // namespace Orvane::Hosting
