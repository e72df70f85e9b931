#pragma once
// A TLS session's channel over two byte queues, for tests that play the client themselves.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <system_error>

#include "server/asio_includes.h"
#include "server/tls_session.h"

namespace Orvane::Server {

// The server's records as two byte queues that a test client reads and fills; each call moves
// at most `step` bytes, so that every record crosses in pieces.
class QueueChannel final : public TlsSession::Channel {
 public:
  std::size_t ReadSome(std::span<std::byte> buffer, std::error_code& error) override {
    if (incoming.empty()) {
      if (!ended) {
        error = asio::error::would_block;
      }
      return 0;
    }
    const std::size_t count = std::min({buffer.size(), incoming.size(), step});
    std::copy_n(reinterpret_cast<const std::byte*>(incoming.data()), count, buffer.data());
    incoming.erase(0, count);
    return count;
  }
  std::size_t WriteSome(std::span<const std::byte> buffer, std::error_code& error) override {
    if (writeBlocked) {
      error = asio::error::would_block;
      return 0;
    }
    const std::size_t count = std::min(buffer.size(), step);
    outgoing.append(reinterpret_cast<const char*>(buffer.data()), count);
    return count;
  }

  std::string incoming;  // client to server
  std::string outgoing;  // server to client
  bool ended = false;    // the client's end of the stream
  bool writeBlocked = false;
  std::size_t step = 7;
};

}  // namespace Orvane::Server
