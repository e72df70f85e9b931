#pragma once

namespace Orvane::Platform {

// The processors this process may run on (at least 1): fewer than the machine has when the
// process is pinned to some of them.
unsigned ProcessorCount() noexcept;

}  // namespace Orvane::Platform
