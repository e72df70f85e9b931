/*
 * Runs a host from its start-up class to its shutdown. Initialize has to come before Start, since
 * it finds the operations that the pipeline is built from; an error it holds back surfaces in
 * BuildApplication, which throws it or serves an error page in place of the application. Start
 * creates the server, gives it addresses and the pipeline, then raises the started notification.
 * Stop, called directly or by the destructor, raises stopping, stops the server and raises
 * stopped.
 */
#include "hosting/web_host.h"

#include <chrono>

#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "hosting/application_builder.h"
#include "hosting/startup_error_page.h"
#include "http/header_names.h"
#include "http/status_codes.h"
#include "platform/console.h"
#include "server/server_address.h"

namespace Orvane::Hosting {

namespace Keys = HostSettingKeys;

WebHost::WebHost(HostSettings settings, WebHostOptions options, IHostingEnvironment environment, HostServices services)
    : settings_(std::move(settings)),
      options_(std::move(options)),
      environment_(std::move(environment)),
      services_(std::move(services)) {
  // Services are stored as void pointers and cast back to the parameter's type, so the pointer
  // stored here must be the interface's, not the class's.
  provider_.Add(TypeName<IApplicationLifetime>::FullName, static_cast<IApplicationLifetime*>(&lifetime_));
  provider_.Add(TypeName<IHostingEnvironment>::FullName, &environment_);
  provider_.Add(TypeName<ServiceProvider>::FullName, &provider_);
}

WebHost::~WebHost() {
  // Destroying a std::thread that is still joinable would end the process.
  if (acceptFailureStopper_.joinable()) {
    acceptFailureStopper_.join();
  }
  if (!stopped_) {
    try {
      Stop();
    } catch (...) {
      Core::Log::Write(Core::LogLevel::Error, 0, "An error occurred while stopping the host", std::current_exception());
    }
  }
  // Reset by hand: members are destroyed in reverse order, which would take the once flag and the
  // thread, both used by the accept-failure callback, before the server.
  server_.reset();
}

void WebHost::Initialize() {
  try {
    if (!services_.Startup) {
      throw Core::InvalidOperationException(
          "No application configured. Please specify a start-up class with UseStartup.");
    }
    startup_ = LoadStartupMethods(*services_.Startup, environment_.EnvironmentName, provider_);
    if (startup_.ConfigureServices != nullptr) {
      InvokeStartupMethod(startup_, *startup_.ConfigureServices, nullptr, provider_);
    }
  } catch (...) {
    if (!options_.CaptureStartupErrors) {
      throw;
    }
    // startup_.Configure may still be null now; BuildApplication rethrows this error before it
    // would dereference it.
    startupError_ = std::current_exception();
  }
}

Http::RequestDelegate WebHost::BuildApplication() {
  try {
    if (startupError_) {
      // Rethrown inside the try, so a held error is reported and answered just like a failure of
      // the configure step.
      std::rethrow_exception(startupError_);
    }
    ApplicationBuilder builder(environment_);
    InvokeStartupMethod(startup_, *startup_.Configure, &builder, provider_);
    return builder.Build();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!options_.SuppressStatusMessages) {
      Platform::WriteConsoleLine(Platform::ConsoleStream::Out,
                                 "Application startup exception: " + Core::FullText(error));
    }
    Core::Log::Write(Core::LogLevel::Critical, 6, "Application startup exception", error);
    if (!options_.CaptureStartupErrors) {
      throw;
    }
    return ErrorPageApplication(error);
  }
}

Http::RequestDelegate WebHost::ErrorPageApplication(std::exception_ptr error) const {
  const bool details = options_.DetailedErrors || Core::EqualsIgnoreCase(environment_.EnvironmentName, "Development");
  // Rendered once; the delegate owns the text and sends the same bytes for each request.
  std::string page = StartupErrorPage(error, details);
  return [page = std::move(page)](Http::HttpContext& context) {
    context.Response.StatusCode = Http::StatusCodes::Status500InternalServerError;
    context.Response.Headers.Set(Http::HeaderNames::CacheControl, "no-cache");
    context.Response.Headers.Set(Http::HeaderNames::ContentType, "text/html; charset=utf-8");
    context.Response.ContentLength = static_cast<std::int64_t>(page.size());
    context.Response.Write(page);
  };
}

void WebHost::Start() {
  server_ = services_.ServerFactory ? services_.ServerFactory(services_.ServerOptions)
                                    : std::make_unique<Server::KestrelServer>(services_.ServerOptions);
  auto& addresses = server_->Addresses();
  // Addresses already on the server win; the settings are read only when its list is empty.
  if (addresses.empty()) {
    auto entries = Server::AddressEntriesFromSettings(settings_.Get(Keys::Urls), settings_.Get(Keys::ServerUrls));
    addresses = std::move(entries);
  }
  // The server calls this on an I/O thread, which the stop must not run on.
  server_->OnAcceptFailure([this] {
    // Once only, because assigning to a std::thread that is still joinable would end the process.
    std::call_once(acceptFailureOnce_,
                   [this] { acceptFailureStopper_ = std::thread([this] { lifetime_.StopApplication(); }); });
  });
  // Composed before the server starts, so a start-up error that is thrown leaves it unstarted and
  // the started notification unraised.
  Http::RequestDelegate application = BuildApplication();
  server_->Start(std::move(application));
  lifetime_.NotifyStarted();
}

void WebHost::Stop() {
  if (stopped_) {
    return;
  }
  // Set before the work, so a Stop that throws halfway is not repeated by the destructor.
  stopped_ = true;
  const auto deadline = std::chrono::steady_clock::now() + options_.ShutdownTimeout;
  lifetime_.StopApplication();
  if (server_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The stopping callbacks use up the same time-out: of 5 s, callbacks taking 2 s leave the
    // server about 3000 ms, and callbacks taking 6 s leave 0, not a negative wait.
    server_->Stop(std::max(left, std::chrono::milliseconds(0)));
  }
  lifetime_.NotifyStopped();
}

std::vector<std::string> WebHost::Addresses() const {
  return server_ ? server_->Addresses() : std::vector<std::string>{};
}

}  // namespace Orvane::Hosting
