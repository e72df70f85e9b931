#pragma once
// One client connection: it waits for requests, reads each one with its body, runs the
// pipeline, writes the response and then waits again, lingers before it closes, and keeps the
// limits and time-outs of each of these states. Parsing, the body drain and the response's
// framing are units of their own (request_parser, request_body_drain, response_writer); the
// connection only moves between its I/O states. It lives on one I/O queue for its whole life
// and is touched only on that queue's thread, so its state needs no lock.
//
// It talks to its stream through a transport (TCP, TLS, or memory in tests) and to the body
// source through a landing that brings a deferred read back to its queue.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "http/http_context.h"
#include "server/body_read_landing.h"
#include "server/connection_base.h"
#include "server/endpoint_description.h"
#include "server/kestrel_server_options.h"
#include "server/request_state.h"
#include "server/transport.h"

namespace Orvane::Server {

class ConnectionTracker;
class Heartbeat;
class IoQueue;

// What every connection of one server shares; it outlives them all.
struct ConnectionServices {
  const KestrelServerOptions* Options = nullptr;
  const Http::RequestDelegate* Application = nullptr;
  const Heartbeat* Clock = nullptr;
  ConnectionTracker* Tracker = nullptr;
  // Set once when the server's stop begins: new connections close at once, and responses
  // from then on close their connection.
  const std::atomic<bool>* Stopping = nullptr;
};

class Connection final : public ConnectionBase,
                         public ITransportHandler,
                         public BodyReadLanding::Receiver,
                         public std::enable_shared_from_this<Connection> {
 public:
  // `services` and `queue` outlive the connection.
  Connection(std::unique_ptr<ITransport> transport, const EndpointDescription& endpoint,
             const ConnectionServices& services, IoQueue& queue);
  ~Connection() override;

  void Start();
  void OnTick(ConnectionClock::time_point now) override;
  void RequestClose() override;
  void Abort() override;
  void Detach() noexcept override;

 private:
  enum class State : unsigned char { Opening, Idle, ReadingHead, ReadingBody, Serving, Draining, Closed };
  // How a connection ends: after what it has written is delivered, or at once with a reset.
  enum class Ending : unsigned char { AfterWritten, Reset };

  std::shared_ptr<ITransportHandler> Hold() override { return shared_from_this(); }
  void OnOpened(const std::error_code& error) override;
  void OnReadable(const std::error_code& error) override;
  void OnRead(const std::error_code& error, std::size_t count) override;
  void OnWritten(const std::error_code& error, std::size_t count) override;
  void OnBodyRead(std::size_t count, std::exception_ptr error) override;

  // Reading a request.
  void WaitForRequest();
  void WatchForRequest();
  void ReadMore();
  void OnRequestRead(const std::error_code& error, std::size_t count);
  void ParseHead();
  void MoveToLargeBuffer();
  void BeginRequest();
  void ConsumeBody();
  void SendContinue();
  // Serving it.
  void RunRequest();
  RequestFacts ResponseFacts() const;
  void StartResponse();
  void ReadBody();
  void BodyReadEnded(std::size_t count, std::exception_ptr error);
  void WriteHead(const RequestFacts& facts, std::size_t firstSegment);
  void Reject(int statusCode);
  void Send(const WriteBuffers& buffers);
  void FinishResponse();
  void NextRequest();
  // Ending.
  void CloseGracefully();
  void Drain();
  void OnDrained(const std::error_code& error, std::size_t count);
  void Close(Ending ending = Ending::AfterWritten) noexcept;
  // Raises the request's aborted signal and ends the connection.
  void Drop(Ending ending);

  std::int64_t BytesTaken(const ResponseOutput& output) noexcept;

  void TakeRequestState();
  void ReleaseRequestState() noexcept;

  // What an idle connection keeps: the transport (with the room for its wait), its place on
  // the queue, the phase and its start.
  std::unique_ptr<ITransport> transport_;
  const ConnectionServices& services_;
  IoQueue& queue_;
  const KestrelServerLimits& limits_;
  std::chrono::milliseconds handshakeTimeout_;
  State state_ = State::Opening;
  bool closeRequested_ = false;
  // A read for the request's head or body is out. Its end is the request's, and comes back
  // even when an answer has overtaken it; the drain's reads start only after it.
  bool requestReadOut_ = false;
  // Send's loop over body segments is running, and a segment went out at once within it.
  bool sendingBody_ = false;
  bool segmentWritten_ = false;
  ConnectionClock::time_point stamp_{};  // start of the current phase
  std::uint64_t written_ = 0;            // bytes written over the connection's life
  // Held only while a request is read, answered or drained; null while idle.
  RequestState* request_ = nullptr;
};

}  // namespace Orvane::Server
