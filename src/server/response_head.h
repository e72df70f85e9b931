#pragma once
// The response head as the connection writes it: status line, the response's own headers,
// then the framing, "Connection", "Server" and "Date" headers the server adds.

#include <cstdint>
#include <string>
#include <string_view>

#include "http/http_context.h"

namespace Orvane::Server {

enum class BodyFraming {
  None,           // HEAD, 204, 205, 304, or an empty body: nothing follows the head
  ContentLength,  // exactly the announced length follows
  Chunked,        // HTTP/1.1 body of unknown length
  UntilClose,     // HTTP/1.0 body of unknown length: ends by closing the connection
};

struct RequestFacts {
  bool IsHead = false;  // method HEAD in any letter case
  bool Http10 = false;
  bool KeepAlive = true;  // what the request allows (RequestHead::KeepAlive)
};

struct ResponseHeadResult {
  BodyFraming Framing = BodyFraming::None;
  bool KeepAlive = true;
  std::int64_t ContentLength = -1;
};

// Appends the head to `out`. `hasBody`: the pipeline handed the response a body source.
ResponseHeadResult ComposeResponseHead(std::string& out, const Http::HttpResponse& response,
                                       const RequestFacts& request, bool hasBody, std::string_view dateText,
                                       bool addServerHeader);

}  // namespace Orvane::Server
