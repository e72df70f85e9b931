#include "server/chunked_body_reader.h"

#include <algorithm>
#include <limits>

#include "http/header_syntax.h"
#include "http/status_codes.h"

namespace Orvane::Server {

namespace {

namespace Codes = Http::StatusCodes;

constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// RFC 7230, 3.2.6: qdtext, and what may follow "\" in a quoted-pair.
constexpr bool IsQdText(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b == '\t' || b == ' ' || b == 0x21 || (b >= 0x23 && b <= 0x5B) || (b >= 0x5D && b != 0x7F);
}
constexpr bool IsQuotedPairChar(char c) noexcept {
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

void ChunkedBodyReader::Reset() noexcept {
  bodyBytes_ = 0;
  chunkSize_ = 0;
  chunkLeft_ = 0;
  state_ = State::Size;
  errorStatus_ = 0;
  lineBytes_ = 0;
  trailerBytes_ = 0;
  trailerFields_ = 0;
  sawDigit_ = false;
}

// One byte of a chunk-size line after its digits (RFC 7230, 4.1.1, with BWS as RFC 9112, 7.1.1
// allows it):
//   chunk-ext     = *( BWS ";" BWS chunk-ext-name [ BWS "=" BWS chunk-ext-val ] )
//   chunk-ext-val = token / quoted-string
// Blanks only ever stand before ";" or "=" or after them, never before the line end.
// False for a byte that the grammar does not allow there.
bool ChunkedBodyReader::SizeLineByte(char c) noexcept {
  // What may follow a size, a name or a value: blanks (`afterBlank` then), ";", and where
  // allowed "=" and the line end.
  const auto separator = [&](State afterBlank, bool equals, bool lineEnd) {
    if (IsBlank(c)) {
      state_ = afterBlank;
    } else if (c == ';') {
      state_ = State::ExtBeforeName;
    } else if (c == '=' && equals) {
      state_ = State::ExtBeforeValue;
    } else if (c == '\r' && lineEnd) {
      state_ = State::SizeLf;
    } else {
      return false;
    }
    return true;
  };
  switch (state_) {
    case State::Size:
      return separator(State::SizeBlank, false, true);
    case State::SizeBlank:
    case State::ExtAfterValue:
      return separator(state_, false, false);
    case State::ExtBeforeName:
      if (Http::IsTokenChar(c)) {
        state_ = State::ExtName;
      }
      return IsBlank(c) || Http::IsTokenChar(c);
    case State::ExtName:
      return Http::IsTokenChar(c) || separator(State::ExtAfterName, true, true);
    case State::ExtAfterName:
      return separator(State::ExtAfterName, true, false);
    case State::ExtBeforeValue:
      if (Http::IsTokenChar(c)) {
        state_ = State::ExtValue;
      } else if (c == '"') {
        state_ = State::ExtQuoted;
      }
      return IsBlank(c) || Http::IsTokenChar(c) || c == '"';
    case State::ExtValue:
      return Http::IsTokenChar(c) || separator(State::ExtAfterValue, false, true);
    case State::ExtAfterQuoted:
      return separator(State::ExtAfterValue, false, true);
    case State::ExtQuoted:
      if (c == '"') {
        state_ = State::ExtAfterQuoted;
      } else if (c == '\\') {
        state_ = State::ExtQuotedPair;
      }
      return IsQdText(c) || c == '"' || c == '\\';
    case State::ExtQuotedPair:
      state_ = State::ExtQuoted;
      return IsQuotedPairChar(c);
    default:
      return false;
  }
}

// One byte of the trailer section (RFC 7230, 4.1.2): field lines as in the header block
// (3.2), field-name ":" OWS field-value OWS, then an empty line. A line that starts with a
// blank (obs-fold), a blank before the colon, a line without a colon and an empty name are
// refused, as they are in the head.
bool ChunkedBodyReader::TrailerByte(char c) noexcept {
  if (++trailerBytes_ > maxTrailerBytes_) {
    return false;
  }
  switch (state_) {
    case State::TrailerStart:
      if (c == '\r') {
        state_ = State::FinalLf;
        return true;
      }
      if (!Http::IsTokenChar(c) || ++trailerFields_ > maxTrailerFields_) {
        return false;
      }
      state_ = State::TrailerName;
      return true;
    case State::TrailerName:
      if (c == ':') {
        state_ = State::TrailerValue;
        return true;
      }
      return Http::IsTokenChar(c);
    case State::TrailerValue:
      if (c == '\r') {
        state_ = State::TrailerLf;
        return true;
      }
      return Http::IsReceivedFieldValueChar(c);
    case State::TrailerLf:
      state_ = State::TrailerStart;
      return c == '\n';
    case State::FinalLf:
      return c == '\n';
    default:
      return false;
  }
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
  const auto fail = [&](int status) {
    consumed = i;
    return Fail(status);
  };
  while (i < data.size()) {
    const char c = data[i];
    switch (state_) {
      case State::Size: {
        if (++lineBytes_ > kMaxSizeLine) {
          return fail(Codes::Status400BadRequest);
        }
        const int digit = Http::HexDigitValue(c);
        if (digit >= 0) {
          if (chunkSize_ > (kMaxChunkSize >> 4)) {
            return fail(Codes::Status400BadRequest);
          }
          chunkSize_ = chunkSize_ * 16 + static_cast<std::uint64_t>(digit);
          sawDigit_ = true;
        } else if (!sawDigit_ || !SizeLineByte(c)) {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        break;
      }
      case State::SizeBlank:
      case State::ExtBeforeName:
      case State::ExtName:
      case State::ExtAfterName:
      case State::ExtBeforeValue:
      case State::ExtValue:
      case State::ExtQuoted:
      case State::ExtQuotedPair:
      case State::ExtAfterQuoted:
      case State::ExtAfterValue:
        // Extensions are checked and skipped (RFC 7230, 4.1.1: an unrecognised extension is
        // ignored).
        if (++lineBytes_ > kMaxSizeLine || !SizeLineByte(c)) {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        break;
      case State::SizeLf:
        if (c != '\n') {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        if (chunkSize_ == 0) {
          state_ = State::TrailerStart;
        } else {
          if (maxBody_ >= 0 && chunkSize_ > static_cast<std::uint64_t>(maxBody_ - bodyBytes_)) {
            return fail(Codes::Status413PayloadTooLarge);
          }
          chunkLeft_ = chunkSize_;
          state_ = State::Data;
        }
        break;
      case State::Data: {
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
        chunkSize_ = 0;
        sawDigit_ = false;
        lineBytes_ = 0;
        ++i;
        break;
      case State::TrailerStart:
      case State::TrailerName:
      case State::TrailerValue:
      case State::TrailerLf:
      case State::FinalLf: {
        // Trailer fields are checked, bounded and not kept.
        const bool last = state_ == State::FinalLf;
        if (!TrailerByte(c)) {
          return fail(Codes::Status400BadRequest);
        }
        ++i;
        if (last) {
          consumed = i;
          state_ = State::Done;
          return Status::Done;
        }
        break;
      }
      case State::Done:
      case State::Error:
        break;
    }
  }
  consumed = i;
  return Status::NeedMore;
}

}  // namespace Orvane::Server
