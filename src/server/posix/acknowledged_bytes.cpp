#include "server/acknowledged_bytes.h"

#include <sys/socket.h>

#include <cstddef>

#if defined(__linux__)
#include <linux/tcp.h>
#include <netinet/in.h>
#endif

namespace Orvane::Server {

bool AcknowledgedBytes(std::uintptr_t socket, std::uint64_t& bytes) noexcept {
#if defined(__linux__)
  // The kernel's count of acknowledged output (RFC 4898, tcpEStatsAppHCThruOctetsAcked); a
  // kernel too old to have it fills a shorter structure.
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    return false;
  }
  bytes = info.tcpi_bytes_acked;
  return true;
#else
  static_cast<void>(socket);
  static_cast<void>(bytes);
  return false;
#endif
}

}  // namespace Orvane::Server
