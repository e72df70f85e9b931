/*
 * Assembles the web host from Kestrel, the current directory as content root, the web root and
 * StartUp, then builds it and passes it to Hosting::Run. The command-line arguments are accepted
 * but do not influence the configuration.
 */
#include "app/program.h"

#include "app/startup.h"
#include "hosting/web_host_run.h"
#include "platform/environment.h"

namespace Orvane {

void Program::Main(const std::vector<std::string>& args) {
  auto builder = CreateWebHostBuilder(args);
  Hosting::Run(builder->Build());
}

std::unique_ptr<Hosting::IWebHostBuilder> Program::CreateWebHostBuilder(const std::vector<std::string>& /*args*/) {
  auto builder = std::make_unique<Hosting::WebHostBuilder>();
  Hosting::UseKestrel(*builder);
  Hosting::UseContentRoot(*builder, Platform::CurrentDirectory());
  Hosting::UseWebRoot(*builder, std::string(WebRoot));
  Hosting::UseStartup<StartUp>(*builder);
  return builder;
}

std::string Program::ContentRoot() { return Platform::CurrentDirectory(); }

}  // namespace Orvane
