#include "server/kestrel_server.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/errors.h"
#include "core/log.h"
#include "platform/processor_count.h"
#include "server/connection.h"
#include "server/connection_tracker.h"
#include "server/endpoint_binder.h"
#include "server/heartbeat.h"
#include "server/io_queue.h"
#include "server/listener.h"
#include "server/tcp_transport.h"
#include "server/tls_transport.h"

namespace Orvane::Server {

namespace {

using Core::LogLevel;

constexpr std::string_view kDefaultAddress = "http://localhost:5000";
// Bound after the default address, and only when the development certificate is found.
constexpr std::string_view kDefaultTlsAddress = "https://localhost:5001";
constexpr unsigned kMaxIoQueues = 16;
// A pooled read buffer holds a typical request head and its small body whole.
constexpr std::size_t kReadBlockSize = 4096;

// A configured count is taken as it is; the clamp applies to the detected one only, so 64
// processors give 16 queues and a detected 0 gives 1.
unsigned IoQueueCount(unsigned configured) {
  if (configured != 0) {
    return configured;
  }
  return std::clamp(Platform::ProcessorCount(), 1U, kMaxIoQueues);
}

}  // namespace

struct KestrelServer::Impl {
  explicit Impl(KestrelServerOptions options) : options_(std::move(options)) {}

  void Start(Http::RequestDelegate application);
  void Stop(std::chrono::milliseconds timeout);
  void Dispatch(NativeSocket socket, bool isV6, const EndpointDescription& endpoint);
  void OnTick(ConnectionClock::time_point now);
  void ReleaseAll() noexcept;

  KestrelServerOptions options_;
  std::vector<std::string> addresses_;
  std::vector<std::uint16_t> ports_;
  Http::RequestDelegate application_;
  std::function<void()> acceptFailed_;
  ConnectionTracker tracker_;
  std::unique_ptr<Heartbeat> heartbeat_;
  ConnectionServices services_;
  // Queues before listeners: the listeners' sockets live on the queues' event loops.
  std::vector<std::unique_ptr<IoQueue>> queues_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::atomic<unsigned> nextQueue_{0};
  // Set once by the stop, or by a start that failed.
  std::atomic<bool> stopping_{false};
  bool started_ = false;
};

void KestrelServer::Impl::Dispatch(NativeSocket socket, bool isV6, const EndpointDescription& endpoint) {
  IoQueue& queue = *queues_[nextQueue_.fetch_add(1, std::memory_order_relaxed) % queues_.size()];
  ConnectionSocket stream(queue.Context());
  std::error_code error;
  stream.assign(isV6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), socket, error);
  if (error) {
    CloseSocket(socket);
    Core::Log::Write(LogLevel::Error, 0, "An accepted socket could not be registered: " + error.message());
    return;
  }
  queue.Post([this, &queue, endpoint, stream = std::move(stream)]() mutable {
    try {
      std::unique_ptr<ITransport> transport = std::make_unique<TcpTransport>(std::move(stream));
      if (endpoint.Tls) {
        transport = std::make_unique<TlsTransport>(queue.Context(), std::move(transport), endpoint.Tls);
      }
      std::make_shared<Connection>(std::move(transport), endpoint, services_, queue)->Start();
    } catch (...) {
      Core::Log::Write(LogLevel::Error, 0, "A connection could not be started.", std::current_exception());
    }
  });
}

void KestrelServer::Impl::OnTick(ConnectionClock::time_point now) {
  for (auto& queue : queues_) {
    IoQueue* target = queue.get();
    target->Post([target, now] { target->CheckTimeouts(now); });
  }
}

void KestrelServer::Impl::Start(Http::RequestDelegate application) {
  if (started_) {
    throw Core::InvalidOperationException("The server has already been started.");
  }
  started_ = true;
  application_ = std::move(application);
  const unsigned queueCount = IoQueueCount(options_.IoQueueCount);
  for (unsigned i = 0; i < queueCount; ++i) {
    queues_.push_back(std::make_unique<IoQueue>(kReadBlockSize, options_.Limits.MaxResponseBufferSize));
  }
  heartbeat_ =
      std::make_unique<Heartbeat>(options_.HeartbeatInterval, [this](ConnectionClock::time_point now) { OnTick(now); });
  services_ = ConnectionServices{&options_, &application_, heartbeat_.get(), &tracker_, &stopping_};
  try {
    // The first listener lives on the first queue: its thread starts before the binding, so
    // that it is ready to accept when the socket listens.
    queues_.front()->StartThread();
    std::vector<std::string> entries = addresses_;
    const bool isDefault = entries.empty();
    if (isDefault) {
      entries.emplace_back(kDefaultAddress);
    }
    addresses_.clear();
    // The certificate is looked up once, at the first endpoint that needs it.
    bool looked = false;
    std::shared_ptr<const TlsServerContext> tls;
    const TlsContextSource tlsSource = [this, &looked, &tls] {
      if (!looked) {
        looked = true;
        ServerCertificatePtr certificate =
            options_.CertificateSource ? options_.CertificateSource() : DevelopmentCertificate();
        if (certificate) {
          tls = std::make_shared<const TlsServerContext>(
              TlsServerSettings{std::move(certificate), options_.TlsHandshakeTimeout});
        }
      }
      return tls;
    };
    std::vector<ListenSocket> sockets = BindAddresses(entries, addresses_, tlsSource);
    if (isDefault && tlsSource()) {
      for (ListenSocket& socket : BindAddresses({std::string(kDefaultTlsAddress)}, addresses_, tlsSource)) {
        sockets.push_back(std::move(socket));
      }
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      ports_.push_back(sockets[i].Port());
      listeners_.push_back(std::make_unique<Listener>(
          queues_[i % queues_.size()]->Context(), std::move(sockets[i]),
          [this](NativeSocket socket, bool isV6, const EndpointDescription& endpoint) {
            Dispatch(socket, isV6, endpoint);
          },
          [this] {
            if (acceptFailed_) {
              acceptFailed_();
            }
          }));
    }
    // The other queues that listeners live on start next, then the listeners, so that the
    // first connections are answered while the heartbeat's and the remaining queues' threads
    // are still starting (a connection handed to one of those waits in its queue until the
    // thread runs). The heartbeat's thread starts only after the listeners, so the date text
    // is published here, before any listener starts.
    const std::size_t accepting = std::min(listeners_.size(), queues_.size());
    for (std::size_t i = 1; i < accepting; ++i) {
      queues_[i]->StartThread();
    }
    heartbeat_->PublishDate();
    for (auto& listener : listeners_) {
      listener->Start();
    }
    heartbeat_->Start();
    for (std::size_t i = accepting; i < queues_.size(); ++i) {
      queues_[i]->StartThread();
    }
  } catch (...) {
    Core::Log::Write(LogLevel::Critical, 0, "Unable to start Kestrel.", std::current_exception());
    stopping_ = true;
    ReleaseAll();
    throw;
  }
}

void KestrelServer::Impl::Stop(std::chrono::milliseconds timeout) {
  if (!started_ || stopping_.exchange(true)) {
    return;
  }
  const auto deadline = ConnectionClock::now() + timeout;
  for (auto& listener : listeners_) {
    listener->Close();
  }
  for (auto& queue : queues_) {
    IoQueue* target = queue.get();
    target->Post([target] { target->RequestCloseAll(); });
  }
  if (!tracker_.WaitForNone(deadline)) {
    Core::Log::Write(LogLevel::Warning, 0, "Some connections did not close within the time-out; aborting them.");
    for (auto& queue : queues_) {
      IoQueue* target = queue.get();
      target->Post([target] { target->AbortAll(); });
    }
    if (!tracker_.WaitForNone(ConnectionClock::now() + options_.AbortGracePeriod)) {
      Core::Log::Write(LogLevel::Warning, 0, "Some connections did not end after they were aborted.");
    }
  }
  ReleaseAll();
}

// Stops the timer and the event loops, then drops the listeners and the queues with whatever
// work they still hold.
void KestrelServer::Impl::ReleaseAll() noexcept {
  // The heartbeat goes first because its tick walks queues_. All loops are joined before anything
  // is dropped: a listener's handlers hold a raw pointer to it, and Dispatch on one queue's thread
  // posts to another queue.
  if (heartbeat_) {
    heartbeat_->Stop();
  }
  for (auto& queue : queues_) {
    queue->StopAndJoin();
  }
  listeners_.clear();
  queues_.clear();
}

KestrelServer::KestrelServer(KestrelServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

KestrelServer::~KestrelServer() {
  try {
    impl_->Stop(std::chrono::milliseconds(0));
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "The server's stop failed.", std::current_exception());
  }
}

std::vector<std::string>& KestrelServer::Addresses() noexcept { return impl_->addresses_; }

void KestrelServer::Start(Http::RequestDelegate application) { impl_->Start(std::move(application)); }

void KestrelServer::Stop(std::chrono::milliseconds timeout) { impl_->Stop(timeout); }

void KestrelServer::OnAcceptFailure(std::function<void()> callback) { impl_->acceptFailed_ = std::move(callback); }

std::vector<std::uint16_t> KestrelServer::ListeningPorts() const { return impl_->ports_; }

}  // namespace Orvane::Server
