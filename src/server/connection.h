#pragma once
// One client connection: reads requests, runs the pipeline for each, writes the responses,
// and enforces the limits and time-outs. It lives on one I/O queue for its whole life and is
// touched only on that queue's thread, so its state needs no lock.
//
// The connection is written over a byte stream (`Stream`: async_read_some, async_write_some
// and lowest_layer() for waits, shutdown and close) so that an encrypting stream can take
// the socket's place without a second connection type.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http/http_context.h"
#include "server/buffer_pool.h"
#include "server/kestrel_server_options.h"
#include "server/request_parser.h"
#include "server/response_head.h"

namespace Orvane::Server {

class ConnectionTracker;
class Heartbeat;
class IoQueue;

using ConnectionClock = std::chrono::steady_clock;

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
  Connection(Stream stream, const ConnectionServices& services, IoQueue& queue);
  ~Connection() override;

  void Start();
  void OnTick(ConnectionClock::time_point now) override;
  void RequestClose() override;
  void Abort() override;

 private:
  enum class State { Idle, ReadingHead, ReadingBody, Serving, Draining, Closed };

  void WaitForRequest();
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
  void ReleaseIdleMemory();
  void TakeReadBuffer();
  void ReleaseReadBuffer() noexcept;
  std::string_view DateText() const noexcept;

  Stream stream_;
  ConnectionServices services_;
  IoQueue& queue_;
  const KestrelServerLimits& limits_;
  State state_ = State::Idle;
  bool closeRequested_ = false;
  bool trimmed_ = true;  // no memory kept from earlier requests
  ConnectionClock::time_point stamp_{};  // start of the current phase

  // Request side. The buffer is held only while a request is read or answered.
  PooledBlock readBlock_;
  std::unique_ptr<char[]> largeBuffer_;  // for a head that does not fit a pooled block
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t end_ = 0;
  std::size_t headLength_ = 0;
  std::size_t bodyPosition_ = 0;  // first byte not yet consumed as request body
  RequestParser parser_;
  ChunkedBodyReader chunked_;
  bool chunkedBody_ = false;
  bool continueSent_ = false;
  std::int64_t bodyLeft_ = 0;
  std::int64_t bodyReceived_ = 0;
  Http::HttpContext context_;

  // Response side.
  std::string head_;
  PooledBlock writeBlock_;
  BodyFraming framing_ = BodyFraming::None;
  bool keepAlive_ = true;
  bool bodyEnded_ = false;
  std::int64_t responseLeft_ = 0;
  std::size_t segmentLength_ = 0;
  std::size_t lastSegment_ = 0;
  bool writePending_ = false;
  ConnectionClock::time_point writeStart_{};
  ConnectionClock::duration writeTime_{};
  std::int64_t bytesWritten_ = 0;
  char chunkHeader_[20] = {};
  std::size_t chunkHeaderLength_ = 0;
  std::size_t drained_ = 0;
};

}  // namespace Orvane::Server
