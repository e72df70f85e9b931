// Fuzzes the request head parser, the request path decoding and the chunked body reader: no
// input may crash them, and no way of splitting an input may change what they make of it.
//
// Input: one control byte (bit 0: small limits; the rest picks the split point), then the
// bytes as received.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/parse_outcome.h"
#include "server/request_parser.h"

namespace {

using namespace Orvane::Server;

// Aborts rather than using assert, so a broken rule still stops the run in builds that define
// NDEBUG.
void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// What a decoded path may never hold: a NUL, or a "." or ".." segment.
void CheckDecodedPath(const std::string& path) {
  Check(!path.empty() && path.front() == '/');
  Check(path.find('\0') == std::string::npos);
  // Starts after the leading "/". The loop also visits the last segment, which has no "/" behind
  // it: in "/a/.." the segments begin at 1 and 3, and the second ends at the path's size, 5. For
  // "/" alone the one segment is empty and passes.
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string_view segment(path.data() + start, end - start);
    Check(segment != "." && segment != "..");
    start = end + 1;
  }
}

void FuzzPath(std::string_view rawPath) {
  std::string out;
  // Starts non-empty, so a decoder that appends to its output or depends on what it held gives a
  // different result. The outputs are compared only on success; after a failure their content is
  // left open.
  std::string again = "previous";
  const bool ok = DecodeRequestPath(rawPath, out);
  Check(DecodeRequestPath(rawPath, again) == ok);
  if (ok) {
    Check(out == again);
    CheckDecodedPath(out);
  }
}

struct BodyOutcome {
  ChunkedBodyReader::Status Result;
  int Status;
  std::int64_t Bytes;
  std::size_t Consumed;
  bool operator==(const BodyOutcome&) const = default;
};

BodyOutcome ReadChunked(std::string_view body, const KestrelServerLimits& limits, std::size_t split, bool bytewise) {
  ChunkedBodyReader reader(limits);
  std::size_t from = 0;
  ChunkedBodyReader::Status result = ChunkedBodyReader::Status::NeedMore;
  // Offers the bytes from the first unconsumed one up to upTo. A reader that asks for more must
  // have taken the whole piece; one that has finished or failed may leave a rest, and from then
  // marks where it stopped.
  const auto feed = [&](std::size_t upTo) {
    std::size_t consumed = 0;
    result = reader.Consume(body.substr(from, upTo - from), consumed);
    Check(consumed <= upTo - from);
    Check(result != ChunkedBodyReader::Status::NeedMore || consumed == upTo - from);
    from += consumed;
  };
  if (bytewise) {
    // NeedMore means everything so far was consumed, so from is n - 1 here and each piece is
    // exactly one byte.
    for (std::size_t n = 1; n <= body.size() && result == ChunkedBodyReader::Status::NeedMore; ++n) {
      feed(n);
    }
  } else {
    feed(split);
    if (result == ChunkedBodyReader::Status::NeedMore) {
      feed(body.size());
    }
  }
  // The limit holds after an error too, not just for a body that was read to its end.
  Check(reader.BodyBytes() >= 0 && reader.BodyBytes() <= limits.MaxRequestBodySize);
  return {result, reader.ErrorStatus(), reader.BodyBytes(), from};
}

void FuzzChunked(std::string_view body, const KestrelServerLimits& limits, std::size_t split) {
  const BodyOutcome whole = ReadChunked(body, limits, body.size(), false);
  Check(ReadChunked(body, limits, split, false) == whole);
  if (body.size() <= 4096) {
    Check(ReadChunked(body, limits, 0, true) == whole);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool smallLimits = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The upper seven bits, 0 to 127, scale to a position from 0 to input.size(), both ends
  // included. A control byte of 129 sets small limits and gives 64, so 254 input bytes split at
  // 128.
  const std::size_t split = input.empty() ? 0 : (data[0] >> 1) * input.size() / 127;

  KestrelServerLimits limits;
  if (smallLimits) {
    limits.MaxRequestLineSize = 64;
    limits.MaxRequestHeadersTotalSize = 256;
    limits.MaxRequestHeaderCount = 8;
    limits.MaxRequestBodySize = 100;
  }

  const Testing::ParseOutcome whole = Testing::ParseWhole(input, limits);
  // One parser serves both the split and the bytewise run, so state carried over from the first
  // would show as a difference in the second.
  RequestParser parser(limits);
  Check(Testing::ParseSplit(parser, input, split) == whole);
  if (input.size() <= 4096) {
    Check(Testing::ParseBytewise(parser, input) == whole);
  }
  switch (whole.Result) {
    case ParseResult::Complete:
      Check(whole.HeadLength <= input.size());
      Check(whole.Headers.size() <= limits.MaxRequestHeaderCount);
      Check(!whole.Http10 || whole.Version == "HTTP/1.0");
      FuzzPath(whole.RawPath);
      if (whole.Chunked) {
        const std::string_view body = input.substr(whole.HeadLength);
        // split counts from the start of the input, the body from the end of the head: with a head
        // of 20 bytes, 30 becomes 10. A split inside the head becomes 0, since the unsigned
        // subtraction would wrap.
        FuzzChunked(body, limits, split > whole.HeadLength ? split - whole.HeadLength : 0);
      }
      break;
    case ParseResult::Error:
      Check(whole.Status == 400 || whole.Status == 405 || whole.Status == 411 || whole.Status == 413 ||
            whole.Status == 414 || whole.Status == 431 || whole.Status == 501 || whole.Status == 505);
      // Holds both ways: a 405 must name the allowed methods, and no other error may.
      Check((whole.Status == 405) == !whole.Allowed.empty());
      break;
    case ParseResult::NeedMore:
      break;
  }

  // The same bytes as a path and as a chunked body.
  FuzzPath(input);
  // The added "/" gets arbitrary bytes past a check for a leading slash and into the decoding of
  // segments.
  std::string path = "/";
  path.append(input.substr(0, 1024));
  FuzzPath(path);
  FuzzChunked(input, limits, split);
  return 0;
}
