#pragma once
// How much of what a connection sent its peer has acknowledged: the part of the output that
// the client has taken, as opposed to what only waits in our own socket's send buffer (which
// some systems let grow to megabytes for a client that reads nothing).
//
// Kept apart from the other socket calls: on Linux the kernel's own TCP header, which this
// needs, cannot be included beside the C library's one that Asio brings.

#include <cstdint>

namespace Orvane::Server {

// The bytes of the socket's output, counted from its start, that the peer has acknowledged;
// false where the system does not tell. `socket` is the system's handle (a descriptor, or a
// SOCKET on Windows).
bool AcknowledgedBytes(std::uintptr_t socket, std::uint64_t& bytes) noexcept;

}  // namespace Orvane::Server
