/*
 * Counts a request body down to its end so that its bytes can be dropped. Begin picks the framing
 * from the parsed head; Consume then hands the data to the chunked reader or subtracts it from the
 * length left.
 */
#include "server/request_body_drain.h"

#include <algorithm>

namespace Orvane::Server {

bool RequestBodyDrain::Begin(const RequestHead& head, std::size_t received) noexcept {
  isChunked_ = head.Chunked;
  // A head without Content-Length carries -1, which the clamp turns into 0: no body.
  left_ = head.Chunked ? 0 : std::max<std::int64_t>(head.ContentLength, 0);
  if (!isChunked_ && left_ == 0) {
    return false;
  }
  if (isChunked_) {
    chunked_.Reset();
  }
  expectContinue_ = head.ExpectContinue;
  continueSent_ = false;
  received_ = static_cast<std::int64_t>(received);
  return true;
}

RequestBodyDrain::Status RequestBodyDrain::Consume(std::string_view data, std::size_t& consumed) {
  if (isChunked_) {
    switch (chunked_.Consume(data, consumed)) {
      case ChunkedBodyReader::Status::NeedMore:
        return Status::NeedMore;
      case ChunkedBodyReader::Status::Done:
        return Status::Done;
      case ChunkedBodyReader::Status::Error:
        return Status::Error;
    }
  }
  // With 10 bytes left and 25 given, 10 are taken and 15 stay for the next request.
  const auto take = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(data.size()), left_));
  left_ -= static_cast<std::int64_t>(take);
  consumed = take;
  return left_ == 0 ? Status::Done : Status::NeedMore;
}

void RequestBodyDrain::Reset() noexcept {
  chunked_.Reset();
  isChunked_ = false;
  expectContinue_ = false;
  continueSent_ = false;
  left_ = 0;
  received_ = 0;
}

}  // namespace Orvane::Server
