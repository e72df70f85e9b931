/*
 * Packs both texts into a ProcessStartInfo and hands it to the other Start overload.
 */
#include "platform/process.h"

namespace Orvane::Platform {

std::unique_ptr<Process> Process::Start(std::string fileName, std::string arguments) {
  return Start(ProcessStartInfo(std::move(fileName), std::move(arguments)));
}

}  // namespace Orvane::Platform
