#include "hosting/static_file_stages.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
}  // namespace Orvane::Hosting
