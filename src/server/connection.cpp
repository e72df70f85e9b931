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
// Between requests in quick succession a connection keeps its strings and tables, so that a
// request allocates nothing; idle this long, it gives them back.
constexpr auto kTrimDelay = std::chrono::seconds(1);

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
      limits_(services.Options->Limits),
      parser_(services.Options->Limits),
      chunked_(services.Options->Limits.MaxRequestBodySize) {
  services_.Tracker->Opened();
}

template <class Stream>
Connection<Stream>::~Connection() {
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
  if (queue_.Stopping()) {
    Close();
    return;
  }
  WaitForRequest();
}

// Idle: no buffer is held; the socket is only watched for the next request's first byte.
template <class Stream>
void Connection<Stream>::WaitForRequest() {
  state_ = State::Idle;
  stamp_ = ConnectionClock::now();
  ReleaseReadBuffer();
  stream_.lowest_layer().async_wait(asio::socket_base::wait_read,
                                    [self = this->shared_from_this()](const std::error_code& error) {
                                      self->OnReadable(error);
                                    });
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
  TakeReadBuffer();
  state_ = State::ReadingHead;
  stamp_ = ConnectionClock::now();
  trimmed_ = false;
  ReadMore();
}

template <class Stream>
void Connection<Stream>::ReadMore() {
  stream_.async_read_some(asio::buffer(buffer_ + end_, capacity_ - end_),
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
  end_ += count;
  if (state_ == State::ReadingHead) {
    ParseHead();
  } else {
    bodyReceived_ += static_cast<std::int64_t>(count);
    ConsumeBody();
  }
}

template <class Stream>
void Connection<Stream>::ParseHead() {
  for (;;) {
    const ParseResult result = parser_.Parse({buffer_, end_});
    if (result == ParseResult::Error) {
      Reject(parser_.ErrorStatus());
      return;
    }
    if (result == ParseResult::NeedMore) {
      if (end_ < capacity_) {
        ReadMore();
        return;
      }
      if (largeBuffer_) {
        Reject(431);  // the head limits are smaller than this buffer: a last guard
        return;
      }
      MoveToLargeBuffer();
      continue;
    }
    headLength_ = parser_.HeadLength();
    const RequestHead& head = parser_.Head();
    if (!largeBuffer_ && capacity_ - headLength_ < kMinBodySpace && (head.Chunked || head.ContentLength > 0)) {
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
      std::max(limits_.MaxRequestLineSize + limits_.MaxRequestHeadersTotalSize + 4 * kMinBodySpace, 2 * capacity_);
  auto large = std::make_unique<char[]>(size);
  std::memcpy(large.get(), buffer_, end_);
  readBlock_.Release();
  largeBuffer_ = std::move(large);
  buffer_ = largeBuffer_.get();
  capacity_ = size;
  parser_.Reset();
}

template <class Stream>
void Connection<Stream>::BeginRequest() {
  const RequestHead& head = parser_.Head();
  Http::HttpRequest& request = context_.Request;
  request.Method = head.Method;
  request.Protocol = head.Version;
  request.RawTarget = head.Target;
  request.QueryString = head.Query;
  request.ContentLength = head.ContentLength;
  request.Headers = parser_.Headers();
  bodyPosition_ = headLength_;
  if (!DecodeRequestPath(head.RawPath, request.Path)) {
    Reject(400);
    return;
  }
  if (head.ContentLength > limits_.MaxRequestBodySize) {
    Reject(413);
    return;
  }
  chunkedBody_ = head.Chunked;
  bodyLeft_ = head.Chunked ? 0 : std::max<std::int64_t>(head.ContentLength, 0);
  if (!chunkedBody_ && bodyLeft_ == 0) {
    RunRequest();
    return;
  }
  // The body is read and dropped before the pipeline runs (no stage reads request bodies),
  // so that the next request on the connection starts where it should.
  chunked_.Reset();
  continueSent_ = false;
  bodyReceived_ = static_cast<std::int64_t>(end_ - headLength_);
  state_ = State::ReadingBody;
  stamp_ = ConnectionClock::now();
  ConsumeBody();
}

template <class Stream>
void Connection<Stream>::ConsumeBody() {
  const std::size_t available = end_ - bodyPosition_;
  bool done = false;
  if (chunkedBody_) {
    std::size_t used = 0;
    const auto status = chunked_.Consume({buffer_ + bodyPosition_, available}, used);
    bodyPosition_ += used;
    if (status == ChunkedBodyReader::Status::Error) {
      Reject(chunked_.ErrorStatus());
      return;
    }
    done = status == ChunkedBodyReader::Status::Done;
  } else {
    const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(available), bodyLeft_));
    bodyLeft_ -= static_cast<std::int64_t>(take);
    bodyPosition_ += take;
    done = bodyLeft_ == 0;
  }
  if (done) {
    RunRequest();  // what follows the body is the next request
    return;
  }
  // Keep only what the chunk reader left unread (a partial line) behind the head.
  const std::size_t rest = end_ - bodyPosition_;
  std::memmove(buffer_ + headLength_, buffer_ + bodyPosition_, rest);
  bodyPosition_ = headLength_;
  end_ = headLength_ + rest;
  if (end_ == capacity_) {
    Reject(400);
    return;
  }
  const RequestHead& head = parser_.Head();
  if (head.ExpectContinue && !head.Http10 && !continueSent_) {
    SendContinue();
    return;
  }
  ReadMore();
}

// RFC 7231, 5.1.1: the client waits for the interim answer before it sends the body.
template <class Stream>
void Connection<Stream>::SendContinue() {
  continueSent_ = true;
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
    (*services_.Application)(context_);
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "The request pipeline failed.", std::current_exception());
    // The response starts only when its head is written, so it can still become a 500.
    context_.Response.Reset();
    context_.Response.StatusCode = 500;
  }
  if (context_.AbortRequested()) {
    Abort();
    return;
  }
  WriteResponse();
}

// Pulls the first segment of the body before the head goes out, so that a source that fails
// at once still gets a 500.
template <class Stream>
bool Connection<Stream>::PullFirstSegment() {
  writeBlock_.Take(queue_.WritePool());
  const std::size_t size = std::min(writeBlock_.Size(), limits_.MaxResponseBufferSize);
  try {
    segmentLength_ = context_.Response.Body()->Read(std::span<char>(writeBlock_.Data(), size));
    return true;
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "The response body failed before the response started.",
                     std::current_exception());
    return false;
  }
}

template <class Stream>
void Connection<Stream>::WriteResponse() {
  Http::HttpResponse& response = context_.Response;
  const RequestHead& head = parser_.Head();
  closeRequested_ = closeRequested_ || services_.Stopping->load(std::memory_order_relaxed);
  const RequestFacts facts{Core::EqualsIgnoreCase(head.Method, "HEAD"), head.Http10, head.KeepAlive && !closeRequested_};
  segmentLength_ = 0;
  bool hasBody = response.Body() != nullptr;
  if (hasBody && !facts.IsHead) {
    if (PullFirstSegment()) {
      hasBody = segmentLength_ > 0;
    } else {
      response.Reset();
      response.StatusCode = 500;
      hasBody = false;
    }
  }
  head_.clear();
  ResponseHeadResult result;
  try {
    result = ComposeResponseHead(head_, response, facts, hasBody, DateText(), services_.Options->AddServerHeader);
    if (result.Framing == BodyFraming::ContentLength && result.ContentLength > 0 && segmentLength_ == 0) {
      throw Core::InvalidOperationException("The response body ended before its Content-Length; nothing was sent.");
    }
  } catch (...) {
    // A head that cannot be written as the stages left it (a header that would split the
    // response, a length that the body does not have): nothing is sent yet, so a 500.
    Core::Log::Write(LogLevel::Error, 0, "The response could not be sent as composed.", std::current_exception());
    response.Reset();
    response.StatusCode = 500;
    segmentLength_ = 0;
    head_.clear();
    result = ComposeResponseHead(head_, response, facts, false, DateText(), services_.Options->AddServerHeader);
  }
  framing_ = result.Framing;
  keepAlive_ = result.KeepAlive && framing_ != BodyFraming::UntilClose;
  responseLeft_ = framing_ == BodyFraming::ContentLength ? result.ContentLength : 0;
  if (framing_ == BodyFraming::None) {
    segmentLength_ = 0;
  } else if (framing_ == BodyFraming::ContentLength && static_cast<std::int64_t>(segmentLength_) > responseLeft_) {
    segmentLength_ = static_cast<std::size_t>(responseLeft_);
    keepAlive_ = false;  // the source has more than it announced: the connection cannot stay in step
  }
  bodyEnded_ = framing_ == BodyFraming::None || (framing_ == BodyFraming::ContentLength && responseLeft_ <= 0);
  if (bodyEnded_) {
    writeBlock_.Release();
  }
  writeTime_ = {};
  bytesWritten_ = 0;
  response.MarkStarted();
  WriteOut(true, segmentLength_);
}

// A request that cannot be served: the status, no body, and the connection closes after it.
template <class Stream>
void Connection<Stream>::Reject(int statusCode) {
  std::error_code ignored;
  stream_.lowest_layer().cancel(ignored);
  state_ = State::Serving;
  Http::HttpResponse& response = context_.Response;
  response.Reset();
  response.StatusCode = statusCode;
  if (statusCode == 405 && !parser_.AllowedMethod().empty()) {
    response.Headers.Set(Http::HeaderNames::Allow, parser_.AllowedMethod());
  }
  head_.clear();
  ComposeResponseHead(head_, response, RequestFacts{false, false, false}, false, DateText(),
                      services_.Options->AddServerHeader);
  response.MarkStarted();
  framing_ = BodyFraming::None;
  keepAlive_ = false;
  bodyEnded_ = true;
  writeTime_ = {};
  bytesWritten_ = 0;
  writeBlock_.Release();
  WriteOut(true, 0);
}

template <class Stream>
void Connection<Stream>::WriteOut(bool withHead, std::size_t segment) {
  std::array<asio::const_buffer, 4> buffers{};
  std::size_t count = 0;
  if (withHead) {
    buffers[count++] = asio::buffer(head_);
  }
  if (segment > 0) {
    if (framing_ == BodyFraming::Chunked) {
      chunkHeaderLength_ = FormatChunkHeader(chunkHeader_, segment);
      buffers[count++] = asio::buffer(chunkHeader_, chunkHeaderLength_);
    }
    buffers[count++] = asio::buffer(writeBlock_.Data(), segment);
    if (framing_ == BodyFraming::Chunked) {
      buffers[count++] = asio::buffer(kCrLf);
    }
  } else if (!withHead && framing_ == BodyFraming::Chunked) {
    buffers[count++] = asio::buffer(kLastChunk);
  }
  lastSegment_ = segment;
  writePending_ = true;
  writeStart_ = ConnectionClock::now();
  asio::async_write(stream_, buffers,
                    [self = this->shared_from_this()](const std::error_code& error, std::size_t written) {
                      self->OnWritten(error, written);
                    });
}

template <class Stream>
void Connection<Stream>::OnWritten(const std::error_code& error, std::size_t count) {
  if (state_ != State::Serving) {
    return;
  }
  writePending_ = false;
  writeTime_ += ConnectionClock::now() - writeStart_;
  bytesWritten_ += static_cast<std::int64_t>(count);
  if (error) {
    Abort();
    return;
  }
  if (framing_ == BodyFraming::ContentLength) {
    responseLeft_ -= static_cast<std::int64_t>(lastSegment_);
    bodyEnded_ = bodyEnded_ || responseLeft_ <= 0;
  }
  if (bodyEnded_) {
    FinishResponse();
    return;
  }
  std::size_t segment = 0;
  try {
    const std::size_t size = std::min(writeBlock_.Size(), limits_.MaxResponseBufferSize);
    segment = context_.Response.Body()->Read(std::span<char>(writeBlock_.Data(), size));
  } catch (...) {
    // The head is out: the only honest end is to drop the connection.
    Core::Log::Write(LogLevel::Error, 0, "The response body failed after the response started.",
                     std::current_exception());
    Abort();
    return;
  }
  if (segment == 0) {
    if (framing_ == BodyFraming::ContentLength) {
      Core::Log::Write(LogLevel::Error, 0, "The response body ended before its Content-Length.");
      Abort();
      return;
    }
    bodyEnded_ = true;
    if (framing_ == BodyFraming::Chunked) {
      WriteOut(false, 0);
    } else {
      FinishResponse();
    }
    return;
  }
  if (framing_ == BodyFraming::ContentLength && static_cast<std::int64_t>(segment) > responseLeft_) {
    Core::Log::Write(LogLevel::Error, 0, "The response body is longer than its Content-Length.");
    segment = static_cast<std::size_t>(responseLeft_);
    keepAlive_ = false;
  }
  WriteOut(false, segment);
}

template <class Stream>
void Connection<Stream>::FinishResponse() {
  writeBlock_.Release();
  if (!keepAlive_ || closeRequested_) {
    CloseGracefully();
    return;
  }
  NextRequest();
}

template <class Stream>
void Connection<Stream>::NextRequest() {
  const std::size_t rest = end_ - bodyPosition_;
  context_.Reset();
  parser_.Reset();
  if (rest == 0) {
    WaitForRequest();
    return;
  }
  // A pipelined request follows: move it to the front and serve it.
  std::memmove(buffer_, buffer_ + bodyPosition_, rest);
  end_ = rest;
  bodyPosition_ = 0;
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
  if (buffer_ == nullptr) {
    TakeReadBuffer();
  }
  drained_ = 0;
  Drain();
}

template <class Stream>
void Connection<Stream>::Drain() {
  stream_.async_read_some(asio::buffer(buffer_, capacity_),
                          [self = this->shared_from_this()](const std::error_code& error, std::size_t count) {
                            if (self->state_ != State::Draining) {
                              return;
                            }
                            self->drained_ += count;
                            if (error || count == 0 || self->drained_ > kMaxDrain) {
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
  writePending_ = false;
  std::error_code ignored;
  stream_.lowest_layer().close(ignored);
  queue_.Unlink(*this);
  // Safe at once: the reactor reads only on this thread, and no read runs after the close.
  ReleaseReadBuffer();
  writeBlock_.Release();
}

template <class Stream>
void Connection<Stream>::Abort() {
  if (state_ == State::Closed) {
    return;
  }
  try {
    for (const auto& failure : context_.RaiseAborted()) {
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
      } else if (!trimmed_ && now - stamp_ >= kTrimDelay) {
        ReleaseIdleMemory();
      }
      break;
    case State::ReadingHead:
      if (now - stamp_ >= limits_.RequestHeadersTimeout) {
        Reject(408);
      }
      break;
    case State::ReadingBody:
      if (TooSlow(bodyReceived_, now - stamp_, limits_.MinRequestBodyDataRate)) {
        Reject(408);
      }
      break;
    case State::Serving:
      if (writePending_ && TooSlow(bytesWritten_, writeTime_ + (now - writeStart_), limits_.MinResponseDataRate)) {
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

template <class Stream>
void Connection<Stream>::ReleaseIdleMemory() {
  trimmed_ = true;
  head_ = std::string();
  parser_ = RequestParser(limits_);
  context_.Request.Path = std::string();
  context_.Request.Headers = Http::RequestHeaders();
  context_.Response.Headers = Http::ResponseHeaders();
}

template <class Stream>
void Connection<Stream>::TakeReadBuffer() {
  readBlock_.Take(queue_.ReadPool());
  buffer_ = readBlock_.Data();
  capacity_ = readBlock_.Size();
  end_ = 0;
}

template <class Stream>
void Connection<Stream>::ReleaseReadBuffer() noexcept {
  readBlock_.Release();
  largeBuffer_.reset();
  buffer_ = nullptr;
  capacity_ = 0;
  end_ = 0;
  bodyPosition_ = 0;
}

template class Connection<asio::ip::tcp::socket>;

}  // namespace Orvane::Server
