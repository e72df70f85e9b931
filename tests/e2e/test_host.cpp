// A small web host for the end-to-end tests, built from the same libraries as the program,
// with a start-up class chosen by ORVANE_TEST_STARTUP that fails in a chosen way:
//   configure-throws   Configure raises an error after registering a started callback
//   no-configure       the class has no configure operation (found missing during Build)
//   callback-throws    a started callback fails; another one reports that the server listens
//   slow-callback      a started callback says so, then holds the start for a second
// Every started callback writes a line, so the tests can see whether and when it ran.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/errors.h"
#include "hosting/startup_loader.h"
#include "hosting/web_host_builder.h"
#include "hosting/web_host_run.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/process_entry.h"

namespace {

using namespace Orvane;

void Say(const std::string& line) { Platform::WriteConsoleLine(Platform::ConsoleStream::Out, line); }

// Whether something accepts connections on 127.0.0.1 at the port of ORVANE_TEST_PORT.
bool Listening() {
  const char* port = std::getenv("ORVANE_TEST_PORT");
  if (port == nullptr) {
    return false;
  }
  asio::io_context context;
  asio::ip::tcp::socket socket(context);
  std::error_code error;
  socket.connect({asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(std::atoi(port))}, error);
  return !error;
}

struct FailingStartup {
  void Configure(Hosting::IApplicationBuilder&, Hosting::IApplicationLifetime& lifetime) {
    lifetime.ApplicationStarted().Register([] { Say("started callback ran"); });
    throw Core::InvalidOperationException("Configure failed <on purpose> & loudly.");
  }
};

struct CallbackStartup {
  void Configure(Hosting::IApplicationBuilder&, Hosting::IApplicationLifetime& lifetime) {
    // Newest first: the reporting callback runs after the failing one.
    lifetime.ApplicationStarted().Register(
        [] { Say(Listening() ? "started callback: listening" : "started callback: not listening"); });
    lifetime.ApplicationStarted().Register([] { throw std::runtime_error("started callback failed"); });
  }
};

struct SlowStartup {
  void Configure(Hosting::IApplicationBuilder&, Hosting::IApplicationLifetime& lifetime) {
    lifetime.ApplicationStarted().Register([] {
      Say("slow callback begins");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    });
  }
};

Hosting::StartupType ChosenStartup() {
  const char* which = std::getenv("ORVANE_TEST_STARTUP");
  const std::string name = which != nullptr ? which : "";
  if (name == "configure-throws") {
    return Hosting::StartupTypeBuilder<FailingStartup>("Orvane.Tests.FailingStartup", "Orvane.Tests")
        .Constructor<>()
        .Method("Configure", &FailingStartup::Configure, {"app", "lifetime"})
        .Build();
  }
  if (name == "no-configure") {
    return Hosting::StartupTypeBuilder<FailingStartup>("Orvane.Tests.EmptyStartup", "Orvane.Tests")
        .Constructor<>()
        .Build();
  }
  if (name == "slow-callback") {
    return Hosting::StartupTypeBuilder<SlowStartup>("Orvane.Tests.SlowStartup", "Orvane.Tests")
        .Constructor<>()
        .Method("Configure", &SlowStartup::Configure, {"app", "lifetime"})
        .Build();
  }
  return Hosting::StartupTypeBuilder<CallbackStartup>("Orvane.Tests.CallbackStartup", "Orvane.Tests")
      .Constructor<>()
      .Method("Configure", &CallbackStartup::Configure, {"app", "lifetime"})
      .Build();
}

void TestMain(const std::vector<std::string>&) {
  Hosting::WebHostBuilder builder;
  Hosting::UseKestrel(builder);
  Hosting::UseContentRoot(builder, Platform::CurrentDirectory());
  Hosting::UseWebRoot(builder, std::string("plix"));
  Hosting::UseStartup(builder, ChosenStartup());
  Hosting::Run(builder.Build());
}

}  // namespace

int main(int argc, char** argv) { Orvane::Platform::RunProcessEntry(argc, argv, &TestMain); }
