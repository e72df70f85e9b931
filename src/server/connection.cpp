#include "server/connection.h"

#include <algorithm>
#include <span>
#include <utility>

#include "server/asio_includes.h"

#include "core/log.h"
#include "core/text.h"
#include "http/header_names.h"
#include "http/status_codes.h"
#include "server/connection_tracker.h"
#include "server/heartbeat.h"
#include "server/io_queue.h"
#include "server/request_path.h"

namespace Orvane::Server {

namespace {

using Core::LogLevel;
namespace Codes = Http::StatusCodes;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// Room kept behind a request head for the body bytes that are read and discarded.
constexpr std::size_t kMinBodySpace = 1024;
// After the last response of a connection: how long, and how much, input is still read and
// dropped so that the close does not reset the connection under the client's feet.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kMaxDrain = 1 << 20;
// Body segments that one connection writes in a row, while each goes out at once, before the
// other connections of its queue are served.
constexpr std::size_t kSegmentsInARow = 16;

double Seconds(ConnectionClock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Below the minimum rate once the grace period has passed.
bool TooSlow(std::int64_t bytes, ConnectionClock::duration elapsed, const MinDataRate& rate) {
  if (rate.BytesPerSecond <= 0 || elapsed <= rate.GracePeriod) {
    return false;
  }
  return static_cast<double>(bytes) / Seconds(elapsed) < rate.BytesPerSecond;
}

bool WouldBlock(const std::error_code& error) noexcept {
  return error == asio::error::would_block || error == asio::error::try_again;
}

// Nothing of the response has been sent yet, so it can still become an empty 500.
void ReplaceWithError(Http::HttpResponse& response) noexcept {
  response.Reset();
  response.StatusCode = Codes::Status500InternalServerError;
}

}  // namespace

Connection::Connection(std::unique_ptr<ITransport> transport, const EndpointDescription& endpoint,
                       const ConnectionServices& services, IoQueue& queue)
    : transport_(std::move(transport)),
      services_(services),
      queue_(queue),
      limits_(services.Options->Limits),
      // A plain connection is open at once: it never waits in the opening state.
      handshakeTimeout_(endpoint.Tls ? endpoint.Tls->Settings().HandshakeTimeout : std::chrono::milliseconds::zero()) {
  services_.Tracker->Opened();
}

Connection::~Connection() {
  ReleaseRequestState();
  queue_.Unlink(*this);
  services_.Tracker->Closed();
}

void Connection::Start() {
  queue_.Link(*this);
  if (services_.Stopping->load(std::memory_order_relaxed)) {
    Close();
    return;
  }
  state_ = State::Opening;
  stamp_ = ConnectionClock::now();
  std::error_code error;
  if (transport_->Open(*this, error)) {
    OnOpened(error);
  }
}

void Connection::OnOpened(const std::error_code& error) {
  if (state_ != State::Opening) {
    return;
  }
  if (error) {
    Close();
    return;
  }
  WaitForRequest();
}

// Idle: no request state is held; the transport only watches for the next request's first
// byte.
void Connection::WaitForRequest() {
  state_ = State::Idle;
  stamp_ = ConnectionClock::now();
  WatchForRequest();
}

void Connection::WatchForRequest() {
  ReleaseRequestState();
  transport_->WaitReadable(*this);
}

void Connection::OnReadable(const std::error_code& error) {
  if (state_ != State::Idle) {
    return;
  }
  if (error || closeRequested_) {
    Close();
    return;
  }
  TakeRequestState();
  RequestInput& input = request_->Input;
  std::error_code readError;
  const std::size_t count = transport_->TryRead(std::span<char>(input.Data, input.Capacity), readError);
  if (WouldBlock(readError)) {
    WatchForRequest();  // woken for nothing: still idle since the same moment
    return;
  }
  state_ = State::ReadingHead;
  stamp_ = ConnectionClock::now();
  OnRequestRead(readError, count);
}

void Connection::ReadMore() {
  RequestInput& input = request_->Input;
  requestReadOut_ = true;
  transport_->Read(std::span<char>(input.Data + input.End, input.Capacity - input.End), *this);
}

void Connection::OnRead(const std::error_code& error, std::size_t count) {
  const bool requestRead = std::exchange(requestReadOut_, false);
  if (state_ == State::Draining) {
    if (requestRead && error == asio::error::operation_aborted) {
      Drain();  // the request's read, cancelled by the answer, is back: the drain reads on
      return;
    }
    // A cancel does not take back a read that had already ended: its bytes are drained too.
    OnDrained(error, count);
    return;
  }
  if (requestRead) {
    OnRequestRead(error, count);
  }
}

void Connection::OnRequestRead(const std::error_code& error, std::size_t count) {
  if (state_ != State::ReadingHead && state_ != State::ReadingBody) {
    return;  // answered or closed meanwhile
  }
  if (error || count == 0) {
    Drop(Ending::AfterWritten);  // the client closed or reset the connection: it ends quietly
    return;
  }
  request_->Input.End += count;
  if (state_ == State::ReadingHead) {
    ParseHead();
  } else {
    request_->Body.Received(count);
    ConsumeBody();
  }
}

void Connection::ParseHead() {
  RequestInput& input = request_->Input;
  RequestParser& parser = request_->Parser;
  for (;;) {
    const ParseResult result = parser.Parse(input.Bytes());
    if (result == ParseResult::Error) {
      Reject(parser.ErrorStatus());
      return;
    }
    if (result == ParseResult::NeedMore) {
      if (input.End < input.Capacity) {
        ReadMore();
        return;
      }
      if (input.Large) {
        // The head limits are smaller than this buffer: a last guard.
        Reject(Codes::Status431RequestHeaderFieldsTooLarge);
        return;
      }
      MoveToLargeBuffer();
      continue;
    }
    input.HeadLength = parser.HeadLength();
    const RequestHead& head = parser.Head();
    if (!input.Large && input.Capacity - input.HeadLength < kMinBodySpace && (head.Chunked || head.ContentLength > 0)) {
      MoveToLargeBuffer();
      continue;
    }
    BeginRequest();
    return;
  }
}

// The parser's fields view the buffer, so after the move the head is parsed again from its
// first byte.
void Connection::MoveToLargeBuffer() {
  RequestInput& input = request_->Input;
  input.MoveToLarge(std::max(limits_.MaxRequestLineSize + limits_.MaxRequestHeadersTotalSize + 4 * kMinBodySpace,
                             2 * input.Capacity));
  request_->Parser.Reset();
}

void Connection::BeginRequest() {
  RequestInput& input = request_->Input;
  const RequestHead& head = request_->Parser.Head();
  Http::HttpRequest& request = request_->Context.Request;
  request.Method = head.Method;
  request.Protocol = head.Version;
  request.RawTarget = head.Target;
  request.QueryString = head.Query;
  request.ContentLength = head.ContentLength;
  request.Headers = request_->Parser.Headers();
  input.BodyPosition = input.HeadLength;
  if (!DecodeRequestPath(head.RawPath, request.Path)) {
    Reject(Codes::Status400BadRequest);
    return;
  }
  // The body is read and dropped before the pipeline runs (no stage reads request bodies),
  // so that the next request on the connection starts where it should.
  if (!request_->Body.Begin(head, input.End - input.HeadLength)) {
    RunRequest();
    return;
  }
  state_ = State::ReadingBody;
  stamp_ = ConnectionClock::now();
  ConsumeBody();
}

void Connection::ConsumeBody() {
  RequestInput& input = request_->Input;
  RequestBodyDrain& body = request_->Body;
  std::size_t used = 0;
  const RequestBodyDrain::Status status = body.Consume(input.Unconsumed(), used);
  input.BodyPosition += used;
  if (status == RequestBodyDrain::Status::Error) {
    Reject(body.ErrorStatus());
    return;
  }
  if (status == RequestBodyDrain::Status::Done) {
    RunRequest();  // what follows the body is the next request
    return;
  }
  // Keep only what the chunk reader left unread (a partial line) behind the head.
  input.KeepUnconsumedBehindHead();
  if (input.End == input.Capacity) {
    Reject(Codes::Status400BadRequest);
    return;
  }
  if (body.ContinueDue()) {
    SendContinue();
    return;
  }
  ReadMore();
}

void Connection::SendContinue() {
  request_->Body.ContinueSent();
  static const asio::const_buffer kContinueBuffer(kContinue.data(), kContinue.size());
  request_->Output.WritePending = true;
  std::error_code error;
  if (!transport_->Write(std::span<const asio::const_buffer>(&kContinueBuffer, 1), *this, error)) {
    return;  // OnWritten follows
  }
  OnWritten(error, kContinue.size());
}

void Connection::RunRequest() {
  state_ = State::Serving;
  Http::HttpContext& context = request_->Context;
  try {
    (*services_.Application)(context);
  } catch (...) {
    Core::Log::Write(LogLevel::Error, 0, "The request pipeline failed.", std::current_exception());
    ReplaceWithError(context.Response);
  }
  if (context.AbortRequested()) {
    Abort();
    return;
  }
  StartResponse();
}

// What the head needs of the request, taken when the head is laid out (after a first body read
// that may have ended later), so that a stop begun by then closes the connection.
RequestFacts Connection::ResponseFacts() const {
  const RequestHead& head = request_->Parser.Head();
  const bool closing = closeRequested_ || services_.Stopping->load(std::memory_order_relaxed);
  return RequestFacts{Core::EqualsIgnoreCase(head.Method, "HEAD"), head.Http10, head.KeepAlive && !closing};
}

// The first segment of the body is read before the head goes out, so that a source that
// fails at once still gets a 500, and so that the head and that segment go out in one write.
void Connection::StartResponse() {
  const RequestFacts facts = ResponseFacts();
  if (request_->Context.Response.Body() != nullptr && !facts.IsHead) {
    ReadBody();
    return;
  }
  WriteHead(facts, 0);
}

// Lends the source the output block, at most as much as the source asks for and as the
// output limit allows. A read that the source finishes later comes back through the landing;
// until then the source and the block stay as they are.
void Connection::ReadBody() {
  ResponseOutput& output = request_->Output;
  Http::IBodySource& source = *request_->Context.Response.Body();
  output.Block.Take(queue_.WritePool());
  if (!output.Landing) {
    output.Landing = std::make_unique<BodyReadLanding>(queue_.Context().get_executor());
  }
  const std::size_t size = std::min({output.Block.Size(), limits_.MaxResponseBufferSize, source.ReadSize()});
  std::size_t count = 0;
  output.Landing->Arm(shared_from_this());
  try {
    count = source.Read(std::span<std::byte>(reinterpret_cast<std::byte*>(output.Block.Data()), size), *output.Landing);
  } catch (...) {
    output.Landing->Disarm();
    BodyReadEnded(0, std::current_exception());
    return;
  }
  if (count == Http::IBodySource::kPending) {
    output.ReadPending = true;
    return;  // OnBodyRead follows
  }
  output.Landing->Disarm();
  BodyReadEnded(count, nullptr);
}

void Connection::OnBodyRead(std::size_t count, std::exception_ptr error) {
  request_->Output.ReadPending = false;
  if (state_ == State::Closed) {
    // Aborted meanwhile: the request's aborted signal was raised and nothing more is read.
    queue_.Unlink(*this);
    ReleaseRequestState();
    return;
  }
  BodyReadEnded(count, std::move(error));
}

void Connection::BodyReadEnded(std::size_t count, std::exception_ptr error) {
  Http::HttpResponse& response = request_->Context.Response;
  if (!response.HasStarted()) {
    if (error) {
      Core::Log::Write(LogLevel::Error, 0, "The response body failed before the response started.", error);
      ReplaceWithError(response);
      count = 0;
    }
    WriteHead(ResponseFacts(), count);
    return;
  }
  if (error) {
    // The head is out: the only honest end is to close the connection after what was sent.
    Core::Log::Write(LogLevel::Error, 0, "The response body failed after the response started.", error);
    Drop(Ending::AfterWritten);
    return;
  }
  ResponseWriter& writer = request_->Writer;
  WriteBuffers buffers;
  switch (writer.Following(reinterpret_cast<const std::byte*>(request_->Output.Block.Data()), count, buffers)) {
    case ResponseWriter::Next::TooShort:
      Core::Log::Write(LogLevel::Error, 0, "The response body ended before its Content-Length.");
      Drop(Ending::AfterWritten);
      return;
    case ResponseWriter::Next::Done:
      FinishResponse();
      return;
    case ResponseWriter::Next::Write:
      break;
  }
  if (writer.Overran()) {
    Core::Log::Write(LogLevel::Error, 0, "The response body is longer than its Content-Length.");
  }
  Send(buffers);
}

void Connection::WriteHead(const RequestFacts& facts, std::size_t firstSegment) {
  Http::HttpResponse& response = request_->Context.Response;
  ResponseWriter& writer = request_->Writer;
  try {
    writer.Begin(response, facts, response.Body() != nullptr, firstSegment, services_.Clock->DateText(),
                 services_.Options->AddServerHeader);
  } catch (...) {
    // A head that cannot be written as the stages left it (a header that would split the
    // response, a length that the body does not have): nothing is sent yet, so a 500.
    Core::Log::Write(LogLevel::Error, 0, "The response could not be sent as composed.", std::current_exception());
    ReplaceWithError(response);
    writer.Begin(response, facts, false, 0, services_.Clock->DateText(), services_.Options->AddServerHeader);
  }
  response.MarkStarted();
  request_->Output.WriteTime = {};
  request_->Output.BytesWritten = 0;
  request_->Output.WrittenBefore = written_;
  Send(writer.First(reinterpret_cast<const std::byte*>(request_->Output.Block.Data())));
}

// A request that cannot be served: the status, no body, and the connection closes after it.
void Connection::Reject(int statusCode) {
  transport_->Cancel();
  state_ = State::Serving;
  Http::HttpResponse& response = request_->Context.Response;
  response.Reset();
  response.StatusCode = statusCode;
  if (statusCode == Codes::Status405MethodNotAllowed && !request_->Parser.AllowedMethod().empty()) {
    response.Headers.Set(Http::HeaderNames::Allow, request_->Parser.AllowedMethod());
  }
  WriteHead(RequestFacts{false, false, false}, 0);
}

static_assert(WriteBuffers::kMax <= ITransport::kMaxWriteBuffers, "a response write fits one transport write");

void Connection::Send(const WriteBuffers& buffers) {
  ResponseOutput& output = request_->Output;
  output.WritePending = true;
  output.WriteStart = ConnectionClock::now();
  std::error_code error;
  if (!transport_->Write(std::span<const asio::const_buffer>(buffers.Buffers.data(), buffers.Count), *this, error)) {
    return;  // OnWritten follows
  }
  if (error) {
    OnWritten(error, 0);
    return;
  }
  const std::size_t written = buffers.Bytes();
  const RequestInput& input = request_->Input;
  if (request_->Writer.Ended()) {
    if (input.End == input.BodyPosition) {
      OnWritten({}, written);  // ends in the wait for the next request: nothing nests deeper
      return;
    }
    // A pipelined request follows from the queue, not from this frame, so that a run of them
    // does not nest ever deeper.
    asio::post(queue_.Context(), [self = shared_from_this(), written] { self->OnWritten({}, written); });
    return;
  }
  if (sendingBody_) {
    // Written at once from within the loop below, which goes on with the next segment.
    output.WrittenAtOnce = written;
    segmentWritten_ = true;
    return;
  }
  // While each segment is read and written at once, the next follows in this loop rather than
  // deeper in the stack; after a run of them the queue's other connections get their turn.
  sendingBody_ = true;
  std::size_t count = written;
  for (std::size_t segment = 1;; ++segment) {
    OnWritten({}, count);
    if (!segmentWritten_) {
      break;  // the body ended, waits for a read or a write, or the connection went
    }
    segmentWritten_ = false;
    count = request_->Output.WrittenAtOnce;
    if (segment == kSegmentsInARow) {
      asio::post(queue_.Context(), [self = shared_from_this(), count] { self->OnWritten({}, count); });
      break;
    }
  }
  sendingBody_ = false;
}

void Connection::OnWritten(const std::error_code& error, std::size_t count) {
  written_ += count;
  if (state_ == State::ReadingBody) {  // the interim answer went out
    request_->Output.WritePending = false;
    if (error) {
      Abort();
      return;
    }
    ReadMore();
    return;
  }
  if (state_ != State::Serving) {
    return;
  }
  ResponseOutput& output = request_->Output;
  output.WritePending = false;
  output.WriteTime += ConnectionClock::now() - output.WriteStart;
  output.BytesWritten += static_cast<std::int64_t>(count);
  if (error) {
    Abort();
    return;
  }
  if (request_->Writer.Ended()) {
    FinishResponse();
    return;
  }
  ReadBody();
}

void Connection::FinishResponse() {
  request_->Output.Block.Release();
  if (!request_->Writer.KeepAlive() || closeRequested_) {
    CloseGracefully();
    return;
  }
  NextRequest();
}

void Connection::NextRequest() {
  RequestInput& input = request_->Input;
  if (input.End == input.BodyPosition) {
    WaitForRequest();  // the state goes back to the pool, which resets it
    return;
  }
  // A pipelined request follows: move it to the front and serve it.
  request_->Context.Reset();
  request_->Parser.Reset();
  input.MoveUnconsumedToFront();
  state_ = State::ReadingHead;
  stamp_ = ConnectionClock::now();
  ParseHead();
}

// Ends the sending side, then reads and drops what the client still sends for a moment, so
// that the answer is not destroyed by a reset.
void Connection::CloseGracefully() {
  state_ = State::Draining;
  stamp_ = ConnectionClock::now();
  transport_->ShutdownSend();
  TakeRequestState();
  request_->Drained = 0;
  if (!requestReadOut_) {
    Drain();
  }  // else the request's read, cancelled by the answer, comes back first and the drain follows it
}

void Connection::Drain() {
  RequestInput& input = request_->Input;
  transport_->Read(std::span<char>(input.Data, input.Capacity), *this);
}

void Connection::OnDrained(const std::error_code& error, std::size_t count) {
  request_->Drained += count;
  if (error || count == 0 || request_->Drained > kMaxDrain) {
    Close();
    return;
  }
  Drain();
}

void Connection::Close(Ending ending) noexcept {
  if (state_ == State::Closed) {
    return;
  }
  state_ = State::Closed;
  if (ending == Ending::Reset) {
    transport_->Reset();
  } else {
    transport_->Close();
  }
  if (request_ != nullptr && request_->Output.ReadPending) {
    return;  // the source still holds the block and itself: released when its read ends
  }
  queue_.Unlink(*this);
  // Safe at once: the reactor reads and writes only on this thread, and no operation touches
  // its buffers after the close.
  ReleaseRequestState();
}

// The client has gone, is too slow, or the stop can wait no longer: nothing more of the
// answer is worth delivering.
void Connection::Abort() { Drop(Ending::Reset); }

void Connection::Drop(Ending ending) {
  if (state_ == State::Closed) {
    return;
  }
  if (request_ == nullptr) {
    Close(ending);  // idle: there is no request to tell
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
  transport_->Cancel();
  Close(ending);
}

// The queue's loop has ended with a body read still out: the source and the lent block go to
// the landing, which frees them once the read ends, and the connection goes.
void Connection::Detach() noexcept {
  if (request_ == nullptr || !request_->Output.ReadPending) {
    return;
  }
  // Holds the connection to the end: the landing's hold on it may be the last one.
  const std::shared_ptr<Connection> self = weak_from_this().lock();
  ResponseOutput& output = request_->Output;
  if (BodyReadLanding::Orphan(output.Landing, request_->Context.Response.Body(), output.Block)) {
    output.ReadPending = false;
  }
}

void Connection::RequestClose() {
  closeRequested_ = true;
  if (state_ == State::Opening || state_ == State::Idle || state_ == State::Draining) {
    Close();
  }
}

void Connection::OnTick(ConnectionClock::time_point now) {
  switch (state_) {
    case State::Opening:
      if (now - stamp_ >= handshakeTimeout_) {
        Close();
      }
      break;
    case State::Idle:
      if (now - stamp_ >= limits_.KeepAliveTimeout) {
        Close();
      }
      break;
    case State::ReadingHead:
      if (now - stamp_ >= limits_.RequestHeadersTimeout) {
        Reject(Codes::Status408RequestTimeout);
      }
      break;
    case State::ReadingBody:
      if (TooSlow(request_->Body.ReceivedBytes(), now - stamp_, limits_.MinRequestBodyDataRate)) {
        if (request_->Output.WritePending) {
          // "100 Continue" is still out: the client reads nothing either, and no answer can
          // go out beside it.
          Abort();
        } else {
          Reject(Codes::Status408RequestTimeout);
        }
      }
      break;
    case State::Serving: {
      const ResponseOutput& output = request_->Output;
      if (output.WritePending &&
          TooSlow(BytesTaken(output), output.WriteTime + (now - output.WriteStart), limits_.MinResponseDataRate)) {
        Core::Log::Write(LogLevel::Information, 0, "The client took the response too slowly; connection closed.");
        Abort();
      }
      break;
    }
    case State::Draining:
      if (now - stamp_ >= kLingerTime) {
        Close();
      }
      break;
    case State::Closed:
      break;
  }
}

// What the client has taken of the current response. Where the transport can tell, that is
// what the client acknowledged: what merely waits in our own socket's send buffer (which the
// system may let grow to megabytes for a client that reads nothing) was taken by no one.
// Elsewhere, what the transport accepted.
std::int64_t Connection::BytesTaken(const ResponseOutput& output) noexcept {
  std::uint64_t acknowledged = 0;
  if (!transport_->AcknowledgedBytes(acknowledged)) {
    return output.BytesWritten;
  }
  // TCP acknowledges in order: the earlier responses' bytes come first.
  return acknowledged > output.WrittenBefore ? static_cast<std::int64_t>(acknowledged - output.WrittenBefore) : 0;
}

// The state for one request, with its read buffer.
void Connection::TakeRequestState() {
  if (request_ == nullptr) {
    request_ = queue_.RequestStates().Take(limits_);
  }
  if (!request_->Input.Held()) {
    request_->Input.Take(queue_.ReadPool());
  }
}

void Connection::ReleaseRequestState() noexcept {
  if (request_ != nullptr) {
    queue_.RequestStates().Give(request_);
    request_ = nullptr;
  }
}

}  // namespace Orvane::Server
