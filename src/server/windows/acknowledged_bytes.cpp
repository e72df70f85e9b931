#include "server/acknowledged_bytes.h"

namespace Orvane::Server {

// Windows has no call for this that every supported version and Wine answer; what the socket
// accepted stands for what the client took there.
bool AcknowledgedBytes(std::uintptr_t /*socket*/, std::uint64_t& /*bytes*/) noexcept { return false; }

}  // namespace Orvane::Server
