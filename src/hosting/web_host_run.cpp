#include "hosting/web_host_run.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/cancellation.h"
#include "core/log.h"
#include "core/manual_reset_event.h"
#include "platform/console.h"
#include "platform/console_events.h"

namespace Orvane::Hosting {

namespace {

constexpr std::string_view kShutdownLine = "Application is shutting down...";

void WriteOut(std::string_view line) { Platform::WriteConsoleLine(Platform::ConsoleStream::Out, line); }

// What the console handler shares with the run. Console event threads may still hold it
// after Run has returned, so it lives as long as the last of them.
struct RunState {
  std::string shutdownText;
  Core::CancellationTokenSource stopRequest;
  Core::ManualResetEvent runFinished;
  std::unique_ptr<IWebHost> host;
  std::exception_ptr stopError;
};

// Steps after the wake-up: stop the host, release it, end the run. Runs on the thread that the
// wake-up hands it to and touches nothing of Run's own frame.
void StopSequence(const std::shared_ptr<RunState>& state) {
  try {
    state->host->Stop();
  } catch (...) {
    state->stopError = std::current_exception();
  }
  try {
    state->host.reset();
  } catch (...) {
    Core::Log::Write(Core::LogLevel::Error, 0, "An error occurred while releasing the host", std::current_exception());
  }
  state->runFinished.Set();
  state->stopRequest.Dispose();
}

bool HandleConsoleEvent(RunState& state, int eventNumber) {
  if (eventNumber != Platform::kCtrlCEvent && eventNumber != Platform::kCtrlBreakEvent) {
    return false;
  }
  // The test and the claim are one step: of presses that meet, exactly one passes.
  if (state.stopRequest.TryClaim()) {
    if (!state.shutdownText.empty()) {
      WriteOut(state.shutdownText);
    }
    state.stopRequest.Cancel();
  }
  state.runFinished.Wait();
  return true;
}

void WriteStatusLines(const IWebHost& host) {
  WriteOut("Hosting environment: " + host.Environment().EnvironmentName);
  WriteOut("Content root path: " + host.Environment().ContentRootPath);
  for (const auto& address : host.Addresses()) {
    WriteOut("Now listening on: " + address);
  }
  WriteOut("Application started. Press Ctrl+C to shut down.");
}

}  // namespace

void Run(std::unique_ptr<IWebHost> host) {
  auto state = std::make_shared<RunState>();
  const bool suppress = host->Options().SuppressStatusMessages;
  state->shutdownText = suppress ? std::string() : std::string(kShutdownLine);
  state->host = std::move(host);

  Platform::SubscribeConsoleEvents([state](int eventNumber) { return HandleConsoleEvent(*state, eventNumber); });

  std::exception_ptr startError;
  try {
    IWebHost& running = *state->host;
    running.Start();
    if (!suppress) {
      WriteStatusLines(running);
    }
    IApplicationLifetime& lifetime = running.Lifetime();
    state->stopRequest.Token().Register([&lifetime] { lifetime.StopApplication(); });
    const auto mainThread = std::this_thread::get_id();
    bool stopOnMainThread = false;
    lifetime.ApplicationStopping().Register([state, mainThread, &stopOnMainThread] {
      if (std::this_thread::get_id() == mainThread) {
        // The stop was requested during the start: the main thread goes on with it itself.
        stopOnMainThread = true;
      } else {
        // Free the raising thread at once; should no thread be had, stop here instead.
        try {
          std::thread(StopSequence, state).detach();
        } catch (const std::system_error&) {
          StopSequence(state);
        }
      }
    });
    if (stopOnMainThread) {
      StopSequence(state);
    }
  } catch (...) {
    startError = std::current_exception();
    StopSequence(state);
  }
  state->runFinished.Wait();
  if (startError) {
    std::rethrow_exception(startError);
  }
  if (state->stopError) {
    std::rethrow_exception(state->stopError);
  }
}

}  // namespace Orvane::Hosting
