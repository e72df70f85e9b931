/*
 * Finds the end of a body in chunked transfer coding and checks its framing. Consume is a state
 * machine whose state lives in the object, so the input may be split at any byte between calls.
 * Payload is counted, not copied, and `consumed` tells the caller how far the body reached in the
 * given data. Once Done or Error is reached, further calls consume nothing until Reset.
 */
#include "server/chunked_body_reader.h"

#include <algorithm>
#include <limits>

#include "http/header_syntax.h"
#include "http/status_codes.h"

namespace Orvane::Server {

namespace {

namespace Codes = Http::StatusCodes;

// A byte that may stand in a chunk extension or a trailer field: no control but HT.
bool IsLineChar(char c) noexcept {
  // Where char is signed, bytes from 0x80 up would be negative and fail the range test; they are
  // allowed here.
  const auto b = static_cast<unsigned char>(c);
  return b == '\t' || (b >= 0x20 && b != 0x7F);
}

constexpr std::uint64_t kMaxChunkSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

ChunkedBodyReader::Status ChunkedBodyReader::Fail(int status) noexcept {
  state_ = State::Error;
  errorStatus_ = status;
  return Status::Error;
}

// Readies the reader for another body; the limit in max_ stays as it is.
void ChunkedBodyReader::Reset() noexcept {
  bodyBytes_ = 0;
  chunkSize_ = 0;
  chunkLeft_ = 0;
  state_ = State::Size;
  errorStatus_ = 0;
  lineBytes_ = 0;
  trailerBytes_ = 0;
  sawDigit_ = false;
}

// RFC 7230, 4.1:
//   chunked-body = *chunk last-chunk trailer-part CRLF
//   chunk        = chunk-size [ chunk-ext ] CRLF chunk-data CRLF
//   last-chunk   = 1*("0") [ chunk-ext ] CRLF
ChunkedBodyReader::Status ChunkedBodyReader::Consume(std::string_view data, std::size_t& consumed) {
  consumed = 0;
  if (state_ == State::Done) {
    return Status::Done;
  }
  if (state_ == State::Error) {
    return Status::Error;
  }
  std::size_t i = 0;
  // `consumed` stops before the offending byte, except for the 413 case, where the size line has
  // already been taken whole.
  const auto fail = [&](int status) {
    consumed = i;
    return Fail(status);
  };
  // One byte of a line that is read over: bounded, no control but HT, ended by CR.
  const auto skipLineByte = [&](char c, std::size_t& count, std::size_t limit, State atCr) {
    if (++count > limit || (c != '\r' && !IsLineChar(c))) {
      return false;
    }
    if (c == '\r') {
      state_ = atCr;
    }
    ++i;
    return true;
  };
  while (i < data.size()) {
    const char c = data[i];
    switch (state_) {
      case State::Size: {
        // Counts the digits, any extension and the CR together, so endless leading zeros are
        // bounded too.
        if (++lineBytes_ > kMaxSizeLine) {
          return fail(Codes::Status400BadRequest);
        }
        const int digit = Http::HexDigitValue(c);
        if (digit >= 0) {
          // Tested before multiplying: a size that passes gives at most the 64-bit signed maximum
          // after one more digit. "1A" goes from 1 to 1 * 16 + 10 = 26.
          if (chunkSize_ > (kMaxChunkSize >> 4)) {
            return fail(Codes::Status400BadRequest);
          }
          chunkSize_ = chunkSize_ * 16 + static_cast<std::uint64_t>(digit);
          sawDigit_ = true;
        } else if (sawDigit_ && (c == ';' || c == ' ' || c == '\t')) {
          state_ = State::Extension;
        } else if (sawDigit_ && c == '\r') {
          state_ = State::SizeLf;
        } else {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        break;
      }
      case State::Extension:
        // Extensions are skipped (RFC 7230, 4.1.1: an unrecognised extension is ignored).
        if (!skipLineByte(c, lineBytes_, kMaxSizeLine, State::SizeLf)) {
          return fail(Codes::Status400BadRequest);
        }
        break;
      case State::SizeLf:
        if (c != '\n') {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        if (chunkSize_ == 0) {
          state_ = State::TrailerStart;
        } else {
          // A negative max_ means no limit. With a limit of 100 and 90 bytes taken, a chunk of 11
          // is refused before its data arrives. Earlier chunks passed the same test, so the
          // difference does not go below zero while max_ stays unchanged.
          if (max_ >= 0 && chunkSize_ > static_cast<std::uint64_t>(max_ - bodyBytes_)) {
            return fail(Codes::Status413PayloadTooLarge);
          }
          chunkLeft_ = chunkSize_;
          state_ = State::Data;
        }
        break;
      case State::Data: {
        // Takes the rest of the chunk or of the input, whichever is shorter. It is at least 1,
        // because a chunk of size 0 never enters this state, so the loop moves on.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, data.size() - i));
        chunkLeft_ -= n;
        bodyBytes_ += static_cast<std::int64_t>(n);
        i += n;
        if (chunkLeft_ == 0) {
          state_ = State::DataCr;
        }
        break;
      }
      case State::DataCr:
        // Data longer than its announced size shows up here, as its next byte is taken for the CR.
        if (c != '\r') {
          return fail(Codes::Status400BadRequest);
        }
        state_ = State::DataLf;
        ++i;
        break;
      case State::DataLf:
        if (c != '\n') {
          return fail(Codes::Status400BadRequest);
        }
        state_ = State::Size;
        // Without this the next size would continue the old digits. trailerBytes_ is not cleared
        // between lines, so its limit covers all trailer fields together.
        chunkSize_ = 0;
        sawDigit_ = false;
        lineBytes_ = 0;
        ++i;
        break;
      case State::TrailerStart:
        // A CR at the start of a line marks the empty line that ends the body.
        if (c == '\r') {
          state_ = State::FinalLf;
          ++i;
          break;
        }
        // The byte is not consumed yet; it falls through so that the first character of a field is
        // checked and counted as well.
        state_ = State::Trailer;
        [[fallthrough]];
      case State::Trailer:
        // Trailer fields are read over, bounded, and not kept.
        if (!skipLineByte(c, trailerBytes_, kMaxTrailerSize, State::TrailerLf)) {
          return fail(Codes::Status400BadRequest);
        }
        break;
      case State::TrailerLf:
        if (c != '\n') {
          return fail(Codes::Status400BadRequest);
        }
        state_ = State::TrailerStart;
        ++i;
        break;
      case State::FinalLf:
        if (c != '\n') {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        consumed = i;
        state_ = State::Done;
        // Returns without looking at the bytes after the final LF, which are left to the caller.
        return Status::Done;
      case State::Done:
      case State::Error:
        break;
    }
  }
  consumed = i;
  return Status::NeedMore;
}

}  // namespace Orvane::Server
