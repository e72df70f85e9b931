#pragma once
// One client connection: reads requests, runs the pipeline for each, writes the responses,
// and enforces the limits and time-outs. It lives on one I/O queue for its whole life and is
// touched only on that queue's thread, so its state needs no lock.
//
// The connection is written over a byte stream (`Stream`: read_some and write_some that fail
// with would_block instead of waiting, their async_ forms, get_executor, and lowest_layer()
// for waits, non-blocking mode, shutdown and close) so that an encrypting stream can take
// the socket's place without a second connection type.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "server/asio_includes.h"

#include "http/http_context.h"
#include "server/handler_memory.h"
#include "server/kestrel_server_options.h"
#include "server/request_state.h"

namespace Orvane::Server {

class ConnectionTracker;
class Heartbeat;
class IoQueue;

using ConnectionClock = std::chrono::steady_clock;
// The server's TCP stream: bound to its queue's event loop by type rather than through a
// type-erased executor, which keeps every operation's dispatch direct.
using ConnectionSocket = asio::basic_stream_socket<asio::ip::tcp, asio::io_context::executor_type>;

// What the queue sees of a connection: the heartbeat's check and the two steps of a stop.
class ConnectionBase {
 public:
  ConnectionBase() = default;
  virtual ~ConnectionBase() = default;
  ConnectionBase(const ConnectionBase&) = delete;
  ConnectionBase& operator=(const ConnectionBase&) = delete;

  virtual void OnTick(ConnectionClock::time_point now) = 0;
  // An idle connection closes at once; one serving a request finishes it and takes no more.
  virtual void RequestClose() = 0;
  // Drops the connection now and raises the request's aborted signal.
  virtual void Abort() = 0;

 private:
  friend class IoQueue;
  ConnectionBase* previous_ = nullptr;
  ConnectionBase* next_ = nullptr;
  bool linked_ = false;
};

// What every connection of one server shares; it outlives them all.
struct ConnectionServices {
  const KestrelServerOptions* Options = nullptr;
  const Http::RequestDelegate* Application = nullptr;
  const Heartbeat* Clock = nullptr;
  ConnectionTracker* Tracker = nullptr;
  // Set once when the server's stop begins: responses from then on close their connection.
  const std::atomic<bool>* Stopping = nullptr;
};

template <class Stream>
class Connection final : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // `services` outlives the connection.
  Connection(Stream stream, const ConnectionServices& services, IoQueue& queue);
  ~Connection() override;

  void Start();
  void OnTick(ConnectionClock::time_point now) override;
  void RequestClose() override;
  void Abort() override;

 private:
  enum class State : unsigned char { Idle, ReadingHead, ReadingBody, Serving, Draining, Closed };

  void WaitForRequest();
  void WatchForRequest();
  void OnReadable(const std::error_code& error);
  void ReadMore();
  void OnRead(const std::error_code& error, std::size_t count);
  void ParseHead();
  void MoveToLargeBuffer();
  void BeginRequest();
  void ConsumeBody();
  void SendContinue();
  void RunRequest();
  void WriteResponse();
  bool PullFirstSegment();
  void Reject(int statusCode);
  void WriteOut(bool withHead, std::size_t segment);
  void OnWritten(const std::error_code& error, std::size_t count);
  void FinishResponse();
  void NextRequest();
  void CloseGracefully();
  void Drain();
  void Close() noexcept;
  void TakeRequestState();
  void ReleaseRequestState() noexcept;
  std::string_view DateText() const noexcept;

  // What an idle connection keeps: the stream, its place on the queue, the phase and its
  // start, and the room for the wait for the next request.
  Stream stream_;
  const ConnectionServices& services_;
  IoQueue& queue_;
  const KestrelServerLimits& limits_;
  State state_ = State::Idle;
  bool closeRequested_ = false;
  ConnectionClock::time_point stamp_{};  // start of the current phase
  // Held only while a request is read, answered or drained; null while idle.
  RequestState* request_ = nullptr;
  HandlerMemory waitMemory_;
};

}  // namespace Orvane::Server
