#include "server/response_writer.h"

#include "core/errors.h"

namespace Orvane::Server {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLastChunk = "0\r\n\r\n";

// RFC 7230, 4.1: chunk-size in hex digits, then CR LF (no extensions).
std::size_t FormatChunkHeader(char* out, std::size_t length) noexcept {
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

void Add(WriteBuffers& out, const void* data, std::size_t size) noexcept {
  out.Buffers[out.Count++] = asio::const_buffer(data, size);
}

}  // namespace

std::size_t WriteBuffers::Bytes() const noexcept {
  std::size_t total = 0;
  for (std::size_t i = 0; i < Count; ++i) {
    total += Buffers[i].size();
  }
  return total;
}

void ResponseWriter::Begin(const Http::HttpResponse& response, const RequestFacts& request, bool hasBody,
                           std::size_t firstSegment, std::string_view dateText, bool addServerHeader) {
  Reset();
  // A body whose first read gave nothing is an empty body; HEAD reads none.
  const bool bodyHeld = hasBody && (request.IsHead || firstSegment > 0);
  ResponseHeadResult result;
  try {
    result = ComposeResponseHead(head_, response, request, bodyHeld, dateText, addServerHeader);
    if (result.Framing == BodyFraming::ContentLength && firstSegment == 0) {
      throw Core::InvalidOperationException("The response body ended before its Content-Length; nothing was sent.");
    }
  } catch (...) {
    head_.clear();
    throw;
  }
  framing_ = result.Framing;
  keepAlive_ = result.KeepAlive;
  left_ = framing_ == BodyFraming::ContentLength ? result.ContentLength : 0;
  firstSegment_ = framing_ == BodyFraming::None ? 0 : firstSegment;
  ended_ = framing_ == BodyFraming::None;
}

WriteBuffers ResponseWriter::First(const std::byte* segment) {
  WriteBuffers out;
  Add(out, head_.data(), head_.size());
  if (firstSegment_ > 0) {
    AddSegment(out, segment, Admit(firstSegment_));
  }
  return out;
}

ResponseWriter::Next ResponseWriter::Following(const std::byte* segment, std::size_t count, WriteBuffers& out) {
  out.Count = 0;
  overran_ = false;
  if (count > 0) {
    AddSegment(out, segment, Admit(count));
    return Next::Write;
  }
  switch (framing_) {
    case BodyFraming::ContentLength:
      return Next::TooShort;
    case BodyFraming::Chunked:
      ended_ = true;
      Add(out, kLastChunk.data(), kLastChunk.size());
      return Next::Write;
    case BodyFraming::None:
    case BodyFraming::UntilClose:
      break;
  }
  ended_ = true;
  return Next::Done;
}

std::size_t ResponseWriter::Admit(std::size_t count) noexcept {
  if (framing_ != BodyFraming::ContentLength) {
    return count;
  }
  if (static_cast<std::int64_t>(count) > left_) {
    // The source holds more than it announced: what follows the length would be read as the
    // next response, so the connection closes after this one.
    count = static_cast<std::size_t>(left_);
    overran_ = true;
    keepAlive_ = false;
  }
  left_ -= static_cast<std::int64_t>(count);
  ended_ = left_ == 0;
  return count;
}

void ResponseWriter::AddSegment(WriteBuffers& out, const std::byte* segment, std::size_t count) {
  if (count == 0) {
    return;
  }
  if (framing_ == BodyFraming::Chunked) {
    Add(out, chunkHeader_, FormatChunkHeader(chunkHeader_, count));
    Add(out, segment, count);
    Add(out, kCrLf.data(), kCrLf.size());
    return;
  }
  Add(out, segment, count);
}

void ResponseWriter::Reset() noexcept {
  head_.clear();
  framing_ = BodyFraming::None;
  keepAlive_ = true;
  ended_ = false;
  overran_ = false;
  left_ = 0;
  firstSegment_ = 0;
}

}  // namespace Orvane::Server
