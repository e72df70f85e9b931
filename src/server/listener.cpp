/*
 * Turns the readiness of one listening socket into accepted connections: a wait for readability
 * leads to a batch of accepts, whose sockets go to the dispatch callback, and then to the next
 * wait. Start and Close only post work to the acceptor's executor, so the closed flag is read and
 * written there alone. The loop ends on close or on a failure, which it logs and reports.
 */
#include "server/listener.h"

#include "server/asio_includes.h"

#include "core/log.h"

namespace Orvane::Server {

namespace {
// Out of file descriptors: wait this long before the next accept instead of spinning on it.
constexpr auto kOutOfDescriptorsPause = std::chrono::milliseconds(50);
// Accepts per wake-up, so that one busy socket does not starve its queue's connections.
constexpr int kAcceptBatch = 64;
}  // namespace

Listener::Listener(asio::io_context& context, ListenSocket socket, Dispatch dispatch, std::function<void()> onFailure)
    : acceptor_(context),
      pause_(context),
      isV6_(socket.IsV6()),
      endpoint_(socket.Endpoint()),
      dispatch_(std::move(dispatch)),
      onFailure_(std::move(onFailure)) {
  const asio::ip::tcp protocol = isV6_ ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
  acceptor_.assign(protocol, socket.Native());
  // Given up only after the acceptor has taken the descriptor: assign throws on failure, and the
  // descriptor would then have no owner.
  socket.Release();
  wait_ = std::make_unique<AcceptWait>(acceptor_);
}

void Listener::Start() {
  asio::post(acceptor_.get_executor(), [this] { Wait(); });
}

void Listener::Close() {
  asio::post(acceptor_.get_executor(), [this] {
    closed_ = true;
    std::error_code ignored;
    pause_.cancel();
    wait_->Cancel();
    acceptor_.close(ignored);
  });
}

void Listener::Wait() {
  if (closed_) {
    return;
  }
  wait_->AsyncWait([this](const std::error_code& error) { OnReadable(error); });
}

void Listener::OnReadable(const std::error_code& error) {
  // A wait or pause that finished just before Close ran may still be queued; the flag keeps it
  // from using the closed acceptor.
  if (closed_ || error == asio::error::operation_aborted) {
    return;
  }
  if (error) {
    Core::Log::Write(Core::LogLevel::Critical, 0, "The accept loop failed: " + error.message());
    if (onFailure_) {
      onFailure_();
    }
    return;
  }
  for (int i = 0; i < kAcceptBatch; ++i) {
    const AcceptResult result = AcceptConnection(acceptor_.native_handle());
    switch (result.Status) {
      case AcceptStatus::Accepted:
        dispatch_(result.Socket, isV6_, endpoint_);
        continue;
      case AcceptStatus::ClientGone:
        continue;  // a reset connection; the loop goes on
      case AcceptStatus::WouldBlock:
        Wait();
        return;
      case AcceptStatus::OutOfDescriptors:
        Core::Log::Write(Core::LogLevel::Warning, 0,
                         "Out of file descriptors while accepting; pausing: " + SocketErrorText(result.Error));
        pause_.expires_after(kOutOfDescriptorsPause);
        pause_.async_wait([this](const std::error_code& timerError) {
          if (!timerError) {
            OnReadable({});
          }
        });
        return;
      case AcceptStatus::Failed:
        Core::Log::Write(Core::LogLevel::Critical, 0, "The accept loop failed: " + SocketErrorText(result.Error));
        if (onFailure_) {
          onFailure_();
        }
        return;
    }
  }
  // Reached after 64 results without WouldBlock, ClientGone included; connections still queued
  // make the new wait complete soon, once other handlers have had a turn.
  Wait();
}

}  // namespace Orvane::Server
