#pragma once
// The body of a request, read and dropped: no stage reads request bodies, and the next request
// on the connection starts behind it. It counts what arrived for the minimum data rate and
// says when the client waits for "100 Continue" before it sends the body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/chunked_body_reader.h"
#include "server/kestrel_server_options.h"
#include "server/request_parser.h"

namespace Orvane::Server {

class RequestBodyDrain {
 public:
  enum class Status { NeedMore, Done, Error };

  explicit RequestBodyDrain(const KestrelServerLimits& limits) : chunked_(limits) {}

  // Starts on the body of the request that `head` describes; `received`: the bytes that came
  // with the head. False when the request has no body.
  bool Begin(const RequestHead& head, std::size_t received) noexcept;
  // Consumes body bytes from the front of `data`; `consumed` says how many. At Done the bytes
  // after them belong to the next request.
  Status Consume(std::string_view data, std::size_t& consumed);
  // Valid after Error: 400 or 413.
  int ErrorStatus() const noexcept { return chunked_.ErrorStatus(); }

  void Received(std::size_t count) noexcept { received_ += static_cast<std::int64_t>(count); }
  std::int64_t ReceivedBytes() const noexcept { return received_; }

  // RFC 7231, 5.1.1: the client waits for the interim answer before it sends the body; it is
  // due once, when the body has not come with the head.
  bool ContinueDue() const noexcept { return expectContinue_ && !continueSent_; }
  void ContinueSent() noexcept { continueSent_ = true; }

  void Reset() noexcept;

 private:
  ChunkedBodyReader chunked_;
  bool isChunked_ = false;
  bool expectContinue_ = false;
  bool continueSent_ = false;
  std::int64_t left_ = 0;  // of a body with a Content-Length
  std::int64_t received_ = 0;
};

}  // namespace Orvane::Server
