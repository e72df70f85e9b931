#pragma once
// Test helper: a request head parsed whole, split at every byte into two buffers, and fed one
// byte at a time, each time in freshly copied buffers so that no view may outlive a move.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/request_parser.h"

namespace Orvane::Server::Testing {

struct ParseOutcome {
  ParseResult Result = ParseResult::NeedMore;
  int Status = 0;
  std::string Allowed;
  std::string Method, Target, Version, RawPath, Query;
  bool Http10 = false;
  TargetForm Form = TargetForm::Origin;
  std::int64_t ContentLength = -1;
  bool Chunked = false;
  bool KeepAlive = true;
  bool ExpectContinue = false;
  std::size_t HeadLength = 0;
  std::vector<std::pair<std::string, std::string>> Headers;

  bool operator==(const ParseOutcome&) const = default;
};

inline ParseOutcome Capture(const RequestParser& parser, ParseResult result) {
  ParseOutcome o;
  o.Result = result;
  if (result == ParseResult::Error) {
    o.Status = parser.ErrorStatus();
    o.Allowed = std::string(parser.AllowedMethod());
  } else if (result == ParseResult::Complete) {
    const RequestHead& h = parser.Head();
    o.Method = std::string(h.Method);
    o.Target = std::string(h.Target);
    o.Version = std::string(h.Version);
    o.RawPath = std::string(h.RawPath);
    o.Query = std::string(h.Query);
    o.Http10 = h.Http10;
    o.Form = h.Form;
    o.ContentLength = h.ContentLength;
    o.Chunked = h.Chunked;
    o.KeepAlive = h.KeepAlive;
    o.ExpectContinue = h.ExpectContinue;
    o.HeadLength = parser.HeadLength();
    for (const auto& field : parser.Headers()) {
      o.Headers.emplace_back(std::string(field.Name), std::string(field.Value));
    }
  }
  return o;
}

inline ParseOutcome ParseWhole(std::string_view input, const KestrelServerLimits& limits = {}) {
  RequestParser parser(limits);
  const std::string buffer(input);
  return Capture(parser, parser.Parse(buffer));
}

// Parses input[0, split) and then the whole input, each from its own copy; the parser is
// reused after a Reset so that left-over state would show.
inline ParseOutcome ParseSplit(RequestParser& parser, std::string_view input, std::size_t split) {
  parser.Reset();
  std::string first(input.substr(0, split));
  ParseResult result = parser.Parse(first);
  if (result != ParseResult::NeedMore) {
    return Capture(parser, result);
  }
  first.assign(64, 'x');  // the first buffer is gone
  const std::string second(input);
  result = parser.Parse(second);
  return Capture(parser, result);
}

inline ParseOutcome ParseBytewise(RequestParser& parser, std::string_view input) {
  parser.Reset();
  ParseResult result = ParseResult::NeedMore;
  std::string buffer;
  for (std::size_t n = 1; n <= input.size() && result == ParseResult::NeedMore; ++n) {
    buffer.assign(input.substr(0, n));
    buffer.shrink_to_fit();
    result = parser.Parse(buffer);
    if (result != ParseResult::NeedMore) {
      return Capture(parser, result);
    }
  }
  return Capture(parser, result);
}

}  // namespace Orvane::Server::Testing
