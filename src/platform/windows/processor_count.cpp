/*
 * Counts the processors this process may run on by the bits of its affinity mask (binary 1011
 * gives 3), else all active ones, at least 1.
 */
#include "platform/processor_count.h"

#include <windows.h>

#include <bit>

namespace Orvane::Platform {

unsigned ProcessorCount() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count == 0 ? 1 : static_cast<unsigned>(count);
}

}  // namespace Orvane::Platform
