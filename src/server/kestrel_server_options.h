#pragma once
// The server's limits and options. The defaults are the server's documented numbers; tests
// shorten the time-outs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "server/server_certificate.h"

namespace Orvane::Server {

struct MinDataRate {
  double BytesPerSecond;
  std::chrono::milliseconds GracePeriod;
};

struct KestrelServerLimits {
  std::size_t MaxRequestLineSize = 8192;                    // including the CR LF; above: 414
  std::size_t MaxRequestHeadersTotalSize = 32768;           // the whole header block; above: 431
  std::size_t MaxRequestHeaderCount = 100;                  // above: 431
  std::int64_t MaxRequestBodySize = 30'000'000;             // above: 413
  std::chrono::milliseconds RequestHeadersTimeout{30'000};  // from the request's first byte; then 408
  std::chrono::milliseconds KeepAliveTimeout{120'000};      // idle between requests; then closed
  MinDataRate MinRequestBodyDataRate{240.0, std::chrono::milliseconds(5'000)};  // slower: 408
  MinDataRate MinResponseDataRate{240.0, std::chrono::milliseconds(5'000)};     // slower: closed
  std::size_t MaxRequestBufferSize = 1'048'576;                                 // unread request bytes per connection
  std::size_t MaxResponseBufferSize = 65'536;                                   // unsent response bytes per connection
};

struct KestrelServerOptions {
  KestrelServerLimits Limits;
  bool AddServerHeader = true;
  std::chrono::milliseconds HeartbeatInterval{1'000};
  // How long the stop waits after aborting the connections that outlived the time-out.
  std::chrono::milliseconds AbortGracePeriod{1'000};
  // 0: one I/O queue per processor, at most 16.
  unsigned IoQueueCount = 0;
  // Where "https" endpoints get their certificate, at the first need; unset: the development
  // certificate of the user's store.
  std::function<ServerCertificatePtr()> CertificateSource;
  // From a TLS connection's accept to the end of its handshake; then it is dropped.
  std::chrono::milliseconds TlsHandshakeTimeout{10'000};
};

}  // namespace Orvane::Server
