/*
 * Runs the program's main function between process set-up and immediate exit. Errors from set-up,
 * argument conversion or main, and those reaching the terminate handler, go through
 * FailWithUnhandledError.
 */
#include "platform/process_entry.h"

#include <exception>

#include "core/errors.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/process_exit.h"

namespace Orvane::Platform {

void PrepareProcess();  // per system

void FailWithUnhandledError(const std::exception_ptr& error) noexcept {
  try {
    WriteConsoleLine(ConsoleStream::Error, "Unhandled Exception: " + Core::FullText(error));
  } catch (...) {
    // Building the full text can itself throw, so this line uses a fixed text.
    WriteConsoleLine(ConsoleStream::Error, "Unhandled Exception: Orvane.Core.OutOfMemoryException");
  }
  FailFast();
}

void RunProcessEntry(int argc, char** argv, MainFunction main) {
  // An error that escapes any other thread ends the process the same way.
  std::set_terminate([] { FailWithUnhandledError(std::current_exception()); });
  std::exception_ptr error;
  try {
    PrepareProcess();
    main(CommandLineArguments(argc, argv));
  } catch (...) {
    // The exception_ptr keeps the error alive after the handler ends.
    error = std::current_exception();
  }
  if (error) {
    FailWithUnhandledError(error);
  }
  ExitProcessNow(0);
}

}  // namespace Orvane::Platform
