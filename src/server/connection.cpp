#include "server/connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "server/asio_includes.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/text.h"
#include "http/header_names.h"
#include "server/connection_tracker.h"
#include "server/heartbeat.h"
#include "server/io_queue.h"

namespace Orvane::Server {

namespace {

using Core::LogLevel;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLastChunk = "0\r\n\r\n";
// Room kept behind a request head for the body bytes that are read and discarded.
constexpr std::size_t kMinBodySpace = 1024;
// After the last response of a connection: how long, and how much, input is still read and
// dropped so that the close does not reset the connection under the client's feet.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kMaxDrain = 1 << 20;

// Until the connection can wait for a body read, a source that defers its read is a failing source.
class NoDeferredReads final : public Http::IBodyReadCompletion {
 public:
  void OnBodyRead(std::size_t /*count*/, std::exception_ptr /*error*/) noexcept override {}
};

std::size_t ReadBodyNow(Http::IBodySource& body, char* data, std::size_t size) {
  static NoDeferredReads noDeferredReads;
  const std::size_t count =
      body.Read(std::span<std::byte>(reinterpret_cast<std::byte*>(data), std::min(size, body.ReadSize())), noDeferredReads);
  if (count == Http::IBodySource::kPending) {
    throw Core::InvalidOperationException("The response body cannot complete a read later on this connection.");
  }
  return count;
}

double Seconds(ConnectionClock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Below the minimum rate once the grace period has passed.
bool TooSlow(std::int64_t bytes, ConnectionClock::duration elapsed, const MinDataRate& rate) {
  if (rate.BytesPerSecond <= 0 || elapsed <= rate.GracePeriod) {
    return false;
  }
  return static_cast<double>(bytes) / Seconds(elapsed) < rate.BytesPerSecond;
}

std::size_t FormatChunkHeader(char* out, std::size_t length) {
  constexpr char kHex[] = "0123456789abcdef";
  char digits[16];
  std::size_t count = 0;
  do {
    digits[count++] = kHex[length & 0xF];
    length >>= 4;
  } while (length != 0);
  std::size_t written = 0;
  while (count > 0) {
    out[written++] = digits[--count];
  }
  out[written++] = '\r';
  out[written++] = '\n';
  return written;
}

}  // namespace

template <class Stream>
Connection<Stream>::Connection(Stream stream, const ConnectionServices& services, IoQueue& queue)
    : stream_(std::move(stream)),
      services_(services),
      queue_(queue),
      limits_(services.Options->Limits) {
  services_.Tracker->Opened();
}

template <class Stream>
Connection<Stream>::~Connection() {
  ReleaseRequestState();
  queue_.Unlink(*this);
  services_.Tracker->Closed();
}

template <class Stream>
std::string_view Connection<Stream>::DateText() const noexcept {
  return services_.Clock->DateText();
}

template <class Stream>
void Connection<Stream>::Start() {
  queue_.Link(*this);
  // Reads and writes are first tried at once and wait only when the socket is not ready.
  std::error_code error;
  stream_.lowest_layer().non_blocking(true, error);
  if (queue_.Stopping() || error) {
    Close();
    return;
  }
  WaitForRequest();
}

// Idle: no request state is held; the socket is only watched for the next request's first
// byte, and the wait's operation lives in the connection's own room.
template <class Stream>
void Connection<Stream>::WaitForRequest() {
  state_ = State::Idle;
  stamp_ = ConnectionClock::now();
  WatchForRequest();
}

template <class Stream>
void Connection<Stream>::WatchForRequest() {
  ReleaseRequestState();
  stream_.lowest_layer().async_wait(
      asio::socket_base::wait_read,
      asio::bind_allocator(HandlerAllocator<void>(waitMemory_),
                           [self = this->shared_from_this()](const std::error_code& error) { self->OnReadable(error); }));
}

template <class Stream>
void Connection<Stream>::OnReadable(const std::error_code& error) {
  if (state_ != State::Idle) {
    return;
  }
  if (error || closeRequested_) {
    Close();
    return;
  }
  TakeRequestState();
  std::error_code readError;
  const std::size_t count =
      stream_.read_some(asio::buffer(request_->Buffer, request_->Capacity), readError);
  if (readError == asio::error::would_block || readError == asio::error::try_again) {
    WatchForRequest();  // woken for nothing: still idle since the same moment
    return;
  }
  state_ = State::ReadingHead;
  stamp_ = ConnectionClock::now();
  OnRead(readError, count);
}

template <class Stream>
void Connection<Stream>::ReadMore() {
  stream_.async_read_some(asio::buffer(request_->Buffer + request_->End, request_->Capacity - request_->End),
                          [self = this->shared_from_this()](const std::error_code& error, std::size_t count) {
                            self->OnRead(error, count);
                          });
}

template <class Stream>
void Connection<Stream>::OnRead(const std::error_code& error, std::size_t count) {
  if (state_ != State::ReadingHead && state_ != State::ReadingBody) {
    return;  // answered or closed meanwhile
  }
  if (error || count == 0) {
    Abort();  // the client closed or reset the connection: it ends quietly
    return;
  }
  request_->End += count;
  if (state_ == State::ReadingHead) {
    ParseHead();
  } else {
    request_->BodyReceived += static_cast<std::int64_t>(count);
    ConsumeBody();
  }
}

template <class Stream>
void Connection<Stream>::ParseHead() {
  for (;;) {
    const ParseResult result = request_->Parser.Parse({request_->Buffer, request_->End});
    if (result == ParseResult::Error) {
      Reject(request_->Parser.ErrorStatus());
      return;
    }
    if (result == ParseResult::NeedMore) {
      if (request_->End < request_->Capacity) {
        ReadMore();
        return;
      }
      if (request_->LargeBuffer) {
        Reject(431);  // the head limits are smaller than this buffer: a last guard
        return;
      }
      MoveToLargeBuffer();
      continue;
    }
    request_->HeadLength = request_->Parser.HeadLength();
    const RequestHead& head = request_->Parser.Head();
    if (!request_->LargeBuffer && request_->Capacity - request_->HeadLength < kMinBodySpace && (head.Chunked || head.ContentLength > 0)) {
      MoveToLargeBuffer();
      continue;
    }
    BeginRequest();
    return;
  }
}

// The parser's fields view the buffer, so after the move the head is parsed again from its
// first byte.
template <class Stream>
void Connection<Stream>::MoveToLargeBuffer() {
  const std::size_t size =
      std::max(limits_.MaxRequestLineSize + limits_.MaxRequestHeadersTotalSize + 4 * kMinBodySpace, 2 * request_->Capacity);
  auto large = std::make_unique<char[]>(size);
  std::memcpy(large.get(), request_->Buffer, request_->End);
  request_->ReadBlock.Release();
  request_->LargeBuffer = std::move(large);
  request_->Buffer = request_->LargeBuffer.get();
  request_->Capacity = size;
  request_->Parser.Reset();
}

template <class Stream>
void Connection<Stream>::BeginRequest() {
  const RequestHead& head = request_->Parser.Head();
  Http::HttpRequest& request = request_->Context.Request;
  request.Method = head.Method;
  request.Protocol = head.Version;
  request.RawTarget = head.Target;
  request.QueryString = head.Query;
  request.ContentLength = head.ContentLength;
  request.Headers = request_->Parser.Headers();
  request_->BodyPosition = request_->HeadLength;
  if (!DecodeRequestPath(head.RawPath, request.Path)) {
    Reject(400);
    return;
  }
  if (head.ContentLength > limits_.MaxRequestBodySize) {
    Reject(413);
    return;
  }
  request_->ChunkedBody = head.Chunked;
  request_->BodyLeft = head.Chunked ? 0 : std::max<std::int64_t>(head.ContentLength, 0);
  if (!request_->ChunkedBody && request_->BodyLeft == 0) {
    RunRequest();
    return;
  }
  // The body is read and dropped before the pipeline runs (no stage reads request bodies),
  // so that the next request on the connection starts where it should.
  request_->Chunked.Reset();
  request_->ContinueSent = false;
  request_->BodyReceived = static_cast<std::int64_t>(request_->End - request_->HeadLength);
  state_ = State::ReadingBody;
  stamp_ = ConnectionClock::now();
  ConsumeBody();
}

template <class Stream>
void Connection<Stream>::ConsumeBody() {
  const std::size_t available = request_->End - request_->BodyPosition;
  bool done = false;
  if (request_->ChunkedBody) {
    std::size_t used = 0;
    const auto status = request_->Chunked.Consume({request_->Buffer + request_->BodyPosition, available}, used);
    request_->BodyPosition += used;
    if (status == ChunkedBodyReader::Status::Error) {
      Reject(request_->Chunked.ErrorStatus());
      return;
    }
    done = status == ChunkedBodyReader::Status::Done;
  } else {
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(available), request_->BodyLeft));
    request_->BodyLeft -= static_cast<std::int64_t>(take);
    request_->BodyPosition += take;
    done = request_->BodyLeft == 0;
  }
  if (done) {
    RunRequest();  // what follows the body is the next request
    return;
  }
  // Keep only what the chunk reader left unread (a partial line) behind the head.
  const std::size_t rest = request_->End - request_->BodyPosition;
  std::memmove(request_->Buffer + request_->HeadLength, request_->Buffer + request_->BodyPosition, rest);
  request_->BodyPosition = request_->HeadLength;
  request_->End = request_->HeadLength + rest;
  if (request_->End == request_->Capacity) {
    Reject(400);
    return;
  }
  const RequestHead& head = request_->Parser.Head();
  if (head.ExpectContinue && !head.Http10 && !request_->ContinueSent) {
    SendContinue();
    return;
  }
  ReadMore();
}

// RFC 7231, 5.1.1: the client waits for the interim answer before it sends the body.
template <class Stream>
void Connection<Stream>::SendContinue() {
  request_->ContinueSent = true;
  asio::async_write(stream_, asio::buffer(kContinue),
                    [self = this->shared_from_this()](const std::error_code& error, std::size_t) {
                      if (self->state_ != State::ReadingBody) {
                        return;
                      }
                      if (error) {
                        self->Abort();
                        return;
                      }
                      self->ReadMore();
                    });
}

template <class Stream>
void Connection<Stream>::RunRequest() {
  state_ = State::Serving;
  try {
    (*services_.Application)(request_->Context);
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "The request pipeline failed.", std::current_exception());
    // The response starts only when its head is written, so it can still become a 500.
    request_->Context.Response.Reset();
    request_->Context.Response.StatusCode = 500;
  }
  if (request_->Context.AbortRequested()) {
    Abort();
    return;
  }
  WriteResponse();
}

// Pulls the first segment of the body before the head goes out, so that a source that fails
// at once still gets a 500.
template <class Stream>
bool Connection<Stream>::PullFirstSegment() {
  request_->WriteBlock.Take(queue_.WritePool());
  const std::size_t size = std::min(request_->WriteBlock.Size(), limits_.MaxResponseBufferSize);
  try {
    request_->SegmentLength = ReadBodyNow(*request_->Context.Response.Body(), request_->WriteBlock.Data(), size);
    return true;
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "The response body failed before the response started.",
                     std::current_exception());
    return false;
  }
}

template <class Stream>
void Connection<Stream>::WriteResponse() {
  Http::HttpResponse& response = request_->Context.Response;
  const RequestHead& head = request_->Parser.Head();
  closeRequested_ = closeRequested_ || services_.Stopping->load(std::memory_order_relaxed);
  const RequestFacts facts{Core::EqualsIgnoreCase(head.Method, "HEAD"), head.Http10, head.KeepAlive && !closeRequested_};
  request_->SegmentLength = 0;
  bool hasBody = response.Body() != nullptr;
  if (hasBody && !facts.IsHead) {
    if (PullFirstSegment()) {
      hasBody = request_->SegmentLength > 0;
    } else {
      response.Reset();
      response.StatusCode = 500;
      hasBody = false;
    }
  }
  request_->Head.clear();
  ResponseHeadResult result;
  try {
    result = ComposeResponseHead(request_->Head, response, facts, hasBody, DateText(), services_.Options->AddServerHeader);
    if (result.Framing == BodyFraming::ContentLength && result.ContentLength > 0 && request_->SegmentLength == 0) {
      throw Core::InvalidOperationException("The response body ended before its Content-Length; nothing was sent.");
    }
  } catch (...) {
    // A head that cannot be written as the stages left it (a header that would split the
    // response, a length that the body does not have): nothing is sent yet, so a 500.
    Core::Log::Write(LogLevel::Error, 0, "The response could not be sent as composed.", std::current_exception());
    response.Reset();
    response.StatusCode = 500;
    request_->SegmentLength = 0;
    request_->Head.clear();
    result = ComposeResponseHead(request_->Head, response, facts, false, DateText(), services_.Options->AddServerHeader);
  }
  request_->Framing = result.Framing;
  request_->KeepAlive = result.KeepAlive && request_->Framing != BodyFraming::UntilClose;
  request_->ResponseLeft = request_->Framing == BodyFraming::ContentLength ? result.ContentLength : 0;
  if (request_->Framing == BodyFraming::None) {
    request_->SegmentLength = 0;
  } else if (request_->Framing == BodyFraming::ContentLength && static_cast<std::int64_t>(request_->SegmentLength) > request_->ResponseLeft) {
    request_->SegmentLength = static_cast<std::size_t>(request_->ResponseLeft);
    request_->KeepAlive = false;  // the source has more than it announced: the connection cannot stay in step
  }
  request_->BodyEnded = request_->Framing == BodyFraming::None || (request_->Framing == BodyFraming::ContentLength && request_->ResponseLeft <= 0);
  if (request_->BodyEnded) {
    request_->WriteBlock.Release();
  }
  request_->WriteTime = {};
  request_->BytesWritten = 0;
  response.MarkStarted();
  WriteOut(true, request_->SegmentLength);
}

// A request that cannot be served: the status, no body, and the connection closes after it.
template <class Stream>
void Connection<Stream>::Reject(int statusCode) {
  std::error_code ignored;
  stream_.lowest_layer().cancel(ignored);
  state_ = State::Serving;
  Http::HttpResponse& response = request_->Context.Response;
  response.Reset();
  response.StatusCode = statusCode;
  if (statusCode == 405 && !request_->Parser.AllowedMethod().empty()) {
    response.Headers.Set(Http::HeaderNames::Allow, request_->Parser.AllowedMethod());
  }
  request_->Head.clear();
  ComposeResponseHead(request_->Head, response, RequestFacts{false, false, false}, false, DateText(),
                      services_.Options->AddServerHeader);
  response.MarkStarted();
  request_->Framing = BodyFraming::None;
  request_->KeepAlive = false;
  request_->BodyEnded = true;
  request_->WriteTime = {};
  request_->BytesWritten = 0;
  request_->WriteBlock.Release();
  WriteOut(true, 0);
}

template <class Stream>
void Connection<Stream>::WriteOut(bool withHead, std::size_t segment) {
  std::array<asio::const_buffer, 4> buffers{};
  std::size_t count = 0;
  if (withHead) {
    buffers[count++] = asio::buffer(request_->Head);
  }
  if (segment > 0) {
    if (request_->Framing == BodyFraming::Chunked) {
      request_->ChunkHeaderLength = FormatChunkHeader(request_->ChunkHeader, segment);
      buffers[count++] = asio::buffer(request_->ChunkHeader, request_->ChunkHeaderLength);
    }
    buffers[count++] = asio::buffer(request_->WriteBlock.Data(), segment);
    if (request_->Framing == BodyFraming::Chunked) {
      buffers[count++] = asio::buffer(kCrLf);
    }
  } else if (!withHead && request_->Framing == BodyFraming::Chunked) {
    buffers[count++] = asio::buffer(kLastChunk);
  }
  request_->LastSegment = segment;
  request_->WritePending = true;
  request_->WriteStart = ConnectionClock::now();
  // One write usually takes it all; only what the socket did not take waits for it.
  std::error_code error;
  const std::size_t written =
      count == 1 ? stream_.write_some(buffers[0], error) : stream_.write_some(buffers, error);
  if (error && error != asio::error::would_block && error != asio::error::try_again) {
    OnWritten(error, 0);
    return;
  }
  std::size_t total = 0;
  std::size_t skip = written;
  std::size_t first = 0;
  for (std::size_t i = 0; i < count; ++i) {
    total += buffers[i].size();
    if (first == i && skip >= buffers[i].size()) {
      skip -= buffers[i].size();
      ++first;
    }
  }
  if (written == total) {
    if (request_->BodyEnded && request_->End == request_->BodyPosition) {
      OnWritten({}, written);  // ends in the wait for the next request: nothing nests deeper
      return;
    }
    // The next segment or a pipelined request follows from the queue, not from this frame, so
    // that a long body or a run of pipelined requests does not nest ever deeper.
    asio::post(stream_.get_executor(),
               [self = this->shared_from_this(), written] { self->OnWritten({}, written); });
    return;
  }
  std::array<asio::const_buffer, 4> rest{};
  std::copy(buffers.begin() + static_cast<std::ptrdiff_t>(first), buffers.begin() + static_cast<std::ptrdiff_t>(count),
            rest.begin());
  rest[0] += skip;
  asio::async_write(stream_, rest,
                    [self = this->shared_from_this(), written](const std::error_code& writeError, std::size_t more) {
                      self->OnWritten(writeError, written + more);
                    });
}

template <class Stream>
void Connection<Stream>::OnWritten(const std::error_code& error, std::size_t count) {
  if (state_ != State::Serving) {
    return;
  }
  request_->WritePending = false;
  request_->WriteTime += ConnectionClock::now() - request_->WriteStart;
  request_->BytesWritten += static_cast<std::int64_t>(count);
  if (error) {
    Abort();
    return;
  }
  if (request_->Framing == BodyFraming::ContentLength) {
    request_->ResponseLeft -= static_cast<std::int64_t>(request_->LastSegment);
    request_->BodyEnded = request_->BodyEnded || request_->ResponseLeft <= 0;
  }
  if (request_->BodyEnded) {
    FinishResponse();
    return;
  }
  std::size_t segment = 0;
  try {
    const std::size_t size = std::min(request_->WriteBlock.Size(), limits_.MaxResponseBufferSize);
    segment = ReadBodyNow(*request_->Context.Response.Body(), request_->WriteBlock.Data(), size);
  } catch (...) {
    // The head is out: the only honest end is to drop the connection.
    Core::Log::Write(LogLevel::Error, 0, "The response body failed after the response started.",
                     std::current_exception());
    Abort();
    return;
  }
  if (segment == 0) {
    if (request_->Framing == BodyFraming::ContentLength) {
      Core::Log::Write(LogLevel::Error, 0, "The response body ended before its Content-Length.");
      Abort();
      return;
    }
    request_->BodyEnded = true;
    if (request_->Framing == BodyFraming::Chunked) {
      WriteOut(false, 0);
    } else {
      FinishResponse();
    }
    return;
  }
  if (request_->Framing == BodyFraming::ContentLength && static_cast<std::int64_t>(segment) > request_->ResponseLeft) {
    Core::Log::Write(LogLevel::Error, 0, "The response body is longer than its Content-Length.");
    segment = static_cast<std::size_t>(request_->ResponseLeft);
    request_->KeepAlive = false;
  }
  WriteOut(false, segment);
}

template <class Stream>
void Connection<Stream>::FinishResponse() {
  request_->WriteBlock.Release();
  if (!request_->KeepAlive || closeRequested_) {
    CloseGracefully();
    return;
  }
  NextRequest();
}

template <class Stream>
void Connection<Stream>::NextRequest() {
  const std::size_t rest = request_->End - request_->BodyPosition;
  if (rest == 0) {
    WaitForRequest();  // the state goes back to the pool, which resets it
    return;
  }
  request_->Context.Reset();
  request_->Parser.Reset();
  // A pipelined request follows: move it to the front and serve it.
  std::memmove(request_->Buffer, request_->Buffer + request_->BodyPosition, rest);
  request_->End = rest;
  request_->BodyPosition = 0;
  state_ = State::ReadingHead;
  stamp_ = ConnectionClock::now();
  ParseHead();
}

// Ends the sending side, then reads and drops what the client still sends for a moment, so
// that the answer is not destroyed by a reset.
template <class Stream>
void Connection<Stream>::CloseGracefully() {
  state_ = State::Draining;
  stamp_ = ConnectionClock::now();
  std::error_code ignored;
  stream_.lowest_layer().shutdown(asio::socket_base::shutdown_send, ignored);
  TakeRequestState();
  request_->Drained = 0;
  Drain();
}

template <class Stream>
void Connection<Stream>::Drain() {
  stream_.async_read_some(asio::buffer(request_->Buffer, request_->Capacity),
                          [self = this->shared_from_this()](const std::error_code& error, std::size_t count) {
                            if (self->state_ != State::Draining) {
                              return;
                            }
                            self->request_->Drained += count;
                            if (error || count == 0 || self->request_->Drained > kMaxDrain) {
                              self->Close();
                              return;
                            }
                            self->Drain();
                          });
}

template <class Stream>
void Connection<Stream>::Close() noexcept {
  if (state_ == State::Closed) {
    return;
  }
  state_ = State::Closed;
  std::error_code ignored;
  stream_.lowest_layer().close(ignored);
  queue_.Unlink(*this);
  // Safe at once: the reactor reads and writes only on this thread, and no operation touches
  // its buffers after the close.
  ReleaseRequestState();
}

template <class Stream>
void Connection<Stream>::Abort() {
  if (state_ == State::Closed) {
    return;
  }
  if (request_ == nullptr) {
    Close();  // idle: there is no request to tell
    return;
  }
  try {
    for (const auto& failure : request_->Context.RaiseAborted()) {
      Core::Log::Write(LogLevel::Error, 0, "A request-aborted callback failed.", failure);
    }
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "Raising the request-aborted signal failed.", std::current_exception());
  }
  // Pending reads and writes are cancelled before the close: some systems' close waits for a
  // write that a client which reads nothing would never let finish.
  std::error_code ignored;
  stream_.lowest_layer().cancel(ignored);
  Close();
}

template <class Stream>
void Connection<Stream>::RequestClose() {
  closeRequested_ = true;
  if (state_ == State::Idle || state_ == State::Draining) {
    Close();
  }
}

template <class Stream>
void Connection<Stream>::OnTick(ConnectionClock::time_point now) {
  switch (state_) {
    case State::Idle:
      if (now - stamp_ >= limits_.KeepAliveTimeout) {
        Close();
      }
      break;
    case State::ReadingHead:
      if (now - stamp_ >= limits_.RequestHeadersTimeout) {
        Reject(408);
      }
      break;
    case State::ReadingBody:
      if (TooSlow(request_->BodyReceived, now - stamp_, limits_.MinRequestBodyDataRate)) {
        Reject(408);
      }
      break;
    case State::Serving:
      if (request_->WritePending && TooSlow(request_->BytesWritten, request_->WriteTime + (now - request_->WriteStart), limits_.MinResponseDataRate)) {
        Core::Log::Write(LogLevel::Information, 0, "The client took the response too slowly; connection closed.");
        Abort();
      }
      break;
    case State::Draining:
      if (now - stamp_ >= kLingerTime) {
        Close();
      }
      break;
    case State::Closed:
      break;
  }
}

// The state for one request, with its read buffer.
template <class Stream>
void Connection<Stream>::TakeRequestState() {
  if (request_ == nullptr) {
    request_ = queue_.RequestStates().Take(limits_);
  }
  if (request_->Buffer == nullptr) {
    request_->ReadBlock.Take(queue_.ReadPool());
    request_->Buffer = request_->ReadBlock.Data();
    request_->Capacity = request_->ReadBlock.Size();
    request_->End = 0;
  }
}

template <class Stream>
void Connection<Stream>::ReleaseRequestState() noexcept {
  if (request_ != nullptr) {
    queue_.RequestStates().Give(request_);
    request_ = nullptr;
  }
}

template class Connection<ConnectionSocket>;

}  // namespace Orvane::Server
