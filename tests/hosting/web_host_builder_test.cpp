/*
 * Builds web hosts through the chained `Use` calls and checks what the finished host reports, then
 * checks two ways of misusing the builder. The successful build and the double build share one
 * helper that configures a complete builder. The missing-root case starts from a bare builder and
 * never reaches `Build`.
 */
#include "hosting/web_host_builder.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace Orvane::Hosting {
namespace {

struct QuietStartup {
  void Configure(IApplicationBuilder&, IApplicationLifetime&) {}
};

WebHostBuilder Chain(const EnvironmentSnapshot& environment) {
  WebHostBuilder builder(environment);
  UseKestrel(builder);
  UseContentRoot(builder, std::string("/tmp"));
  UseWebRoot(builder, std::string("plix"));
  UseStartup(builder, StartupTypeBuilder<QuietStartup>("Orvane.Tests.QuietStartup", "Orvane.Tests")
                          .Constructor<>()
                          .Method("Configure", &QuietStartup::Configure)
                          .Build());
  return builder;
}

// The snapshot is read when the builder is constructed and the `Use` calls come later, so "/tmp"
// replaces "/elsewhere". The startup type's second argument, "Orvane.Tests", replaces "Other".
// "Staging" survives because nothing in the chain sets an environment name.
TEST(WebHostBuilder, ChainOverridesTheEnvironmentsRootsAndName) {
  auto builder = Chain({{"ASPNETCORE_CONTENTROOT", "/elsewhere"},
                        {"ASPNETCORE_WEBROOT", "www"},
                        {"ASPNETCORE_APPLICATIONNAME", "Other"},
                        {"ASPNETCORE_ENVIRONMENT", "Staging"}});
  auto host = builder.Build();
  EXPECT_EQ(host->Environment().ContentRootPath, "/tmp");
  EXPECT_EQ(host->Environment().ApplicationName, "Orvane.Tests");
  EXPECT_EQ(host->Environment().EnvironmentName, "Staging");
  // Neither the snapshot nor the chain sets a timeout, so this pins the default.
  EXPECT_EQ(host->Options().ShutdownTimeout, std::chrono::seconds(5));
}

TEST(WebHostBuilder, SecondBuildFails) {
  auto builder = Chain({});
  auto host = builder.Build();
  // The first host is still alive here, and the builder must refuse regardless of that.
  try {
    builder.Build();
    FAIL() << "no error";
  } catch (const Core::InvalidOperationException& e) {
    EXPECT_EQ(e.Message(), "WebHostBuilder allows creation only of a single instance of WebHost");
  }
}

TEST(WebHostBuilder, MissingRootsAreArgumentErrors) {
  WebHostBuilder builder(EnvironmentSnapshot{});
  try {
    UseContentRoot(builder, std::nullopt);
    FAIL();
  } catch (const Core::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "contentRoot");
  }
  try {
    UseWebRoot(builder, std::nullopt);
    FAIL();
  } catch (const Core::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "webRoot");
  }
}

}  // namespace
}  // namespace Orvane::Hosting
