/*
 * Picks the message for a failed start: fixed text, trimmed system text or the bare code, in that
 * order.
 */
#include "platform/process_start_error.h"

#include <cstdio>

namespace Orvane::Platform {

std::string ProcessStartErrorMessage(unsigned long code, std::optional<std::string_view> systemText) {
  constexpr unsigned long kBadExeFormat = 193;
  constexpr unsigned long kExeMachineTypeMismatch = 216;
  if (code == kBadExeFormat || code == kExeMachineTypeMismatch) {
    return "The specified executable is not a valid application for this OS platform.";
  }
  if (systemText) {
    std::string_view text = *systemText;
    // The cast keeps UTF-8 bytes above 127 from counting as negative and being trimmed.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
      text.remove_suffix(1);
    }
    return std::string(text);
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "Unknown error (0x%lx)", code);
  return buffer;
}

}  // namespace Orvane::Platform
