#pragma once
// The request and response that the server hands to the pipeline, one pair per request.
//
// A stage runs synchronously on the connection's I/O thread: it reads the request, sets the
// status, the headers and the length and, for a body, hands the response a body source. The
// connection then writes the head and pulls the body from the source asynchronously: each
// read is written out before the next one starts, a slow client holds no thread while it
// takes the output, and a source that finishes its reads later holds none while it reads.
// The response starts (and its status and headers freeze) only when the connection writes
// the head, after the pipeline has returned.
//
// The request's text fields view the connection's read buffer and are valid only while the
// pipeline runs. A context is reused for request after request (the server pools them), so its
// strings keep their capacity and the common path allocates nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancellation.h"
#include "core/text.h"
#include "http/body_source.h"
#include "http/status_codes.h"

namespace Orvane::Http {

struct HeaderField {
  std::string_view Name;
  std::string_view Value;
};

// The request's header fields in arrival order, viewing the read buffer.
class RequestHeaders {
 public:
  // The value of the first field of that name (ignoring case), or an empty view when there is
  // none; Find tells the two apart.
  std::string_view Get(std::string_view name) const noexcept;
  // The value of the first field of that name; nothing when there is none, an empty view for a
  // field that is there but empty.
  std::optional<std::string_view> Find(std::string_view name) const noexcept;
  bool Contains(std::string_view name) const noexcept;
  std::size_t Count(std::string_view name) const noexcept;
  // Calls `visit(value)` for every field of that name, in arrival order.
  template <typename Visit>
  void ForEachValue(std::string_view name, Visit&& visit) const {
    for (const HeaderField& field : fields_) {
      if (Core::EqualsIgnoreCase(field.Name, name)) {
        visit(field.Value);
      }
    }
  }
  std::size_t size() const noexcept { return fields_.size(); }
  const HeaderField* begin() const noexcept { return fields_.data(); }
  const HeaderField* end() const noexcept { return fields_.data() + fields_.size(); }

  void Add(std::string_view name, std::string_view value) { fields_.push_back({name, value}); }
  void Clear() noexcept { fields_.clear(); }

 private:
  std::vector<HeaderField> fields_;
};

// The response's header fields; names and values are owned. Slots are reused between requests.
class ResponseHeaders {
 public:
  std::string_view Get(std::string_view name) const noexcept;  // empty view when absent
  bool Contains(std::string_view name) const noexcept;
  // Replaces every field of that name with one field.
  void Set(std::string_view name, std::string_view value);
  void Add(std::string_view name, std::string_view value);
  void Remove(std::string_view name) noexcept;
  void Clear() noexcept { count_ = 0; }
  std::size_t size() const noexcept { return count_; }

  struct Field {
    std::string Name;
    std::string Value;
  };
  const Field* begin() const noexcept { return fields_.data(); }
  const Field* end() const noexcept { return fields_.data() + count_; }

 private:
  std::vector<Field> fields_;
  std::size_t count_ = 0;
};

// A body held in memory; it reports its length but leaves the framing to the response.
class StringBodySource final : public IBodySource {
 public:
  explicit StringBodySource(std::string text) : text_(std::move(text)) {}
  std::int64_t Length() const noexcept override { return static_cast<std::int64_t>(text_.size()); }
  // No size of its own: it takes whatever the connection lends.
  std::size_t ReadSize() const noexcept override { return static_cast<std::size_t>(-1); }
  std::size_t Read(std::span<std::byte> buffer, IBodyReadCompletion& completion) override;

 private:
  std::string text_;
  std::size_t offset_ = 0;
};

class HttpRequest {
 public:
  std::string_view Method;       // as written in the request line
  std::string Path;              // decoded, dot segments removed, begins with "/"; stages may rewrite it
  std::string_view PathBase;     // always empty
  std::string_view QueryString;  // from the "?" on, exactly as received; empty when absent
  std::string_view Protocol;     // "HTTP/1.1" or "HTTP/1.0"
  std::string_view RawTarget;    // the request target as received
  RequestHeaders Headers;
  std::int64_t ContentLength = -1;  // -1 when the request has none

  void Reset() noexcept;
};

class HttpResponse {
 public:
  int StatusCode = StatusCodes::Status200OK;
  ResponseHeaders Headers;
  // The body's length, written as "Content-Length" and framing the body; none: a body of
  // unknown length (chunked on HTTP/1.1, ended by the close on HTTP/1.0) unless a stage set
  // that header itself. It overrides such a header.
  std::optional<std::int64_t> ContentLength;

  bool HasStarted() const noexcept { return started_; }
  // Resets status, headers, length and body. Fails with InvalidOperationException once started.
  void Clear();
  // The body; none means an empty body.
  void SetBody(std::unique_ptr<IBodySource> body);
  void Write(std::string text);  // convenience: a body held in memory
  std::unique_ptr<IBodySource>& Body() noexcept { return body_; }

  // For the server.
  void MarkStarted() noexcept { started_ = true; }
  void Reset() noexcept;

 private:
  std::unique_ptr<IBodySource> body_;
  bool started_ = false;
};

class HttpContext {
 public:
  HttpContext() = default;
  ~HttpContext();
  HttpContext(const HttpContext&) = delete;
  HttpContext& operator=(const HttpContext&) = delete;

  HttpRequest Request;
  HttpResponse Response;

  // Raised when the client goes away or the connection is aborted. The notification is
  // created only when a stage asks for it, so a request that never asks allocates nothing.
  Core::CancellationToken RequestAborted() const;
  // Whether that signal has been raised, asked without creating the notification.
  bool IsAborted() const noexcept { return abortRaised_; }
  // Asks the server to drop the connection without answering (further).
  void Abort() noexcept { abortRequested_ = true; }
  bool AbortRequested() const noexcept { return abortRequested_; }

  // For the server: a fresh context state for the next request.
  void Reset() noexcept;
  // For the server: raises the aborted signal of the current request; returns the errors of
  // the callbacks that failed.
  std::vector<std::exception_ptr> RaiseAborted();

 private:
  mutable std::unique_ptr<Core::CancellationTokenSource> aborted_;
  bool abortRaised_ = false;
  bool abortRequested_ = false;
};

// One stage of the pipeline, or the whole composed pipeline.
using RequestDelegate = std::function<void(HttpContext&)>;

}  // namespace Orvane::Http
