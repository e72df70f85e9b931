#include "http/http_context.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/text.h"

namespace Orvane::Http {

std::string_view RequestHeaders::Get(std::string_view name) const noexcept {
  return Find(name).value_or(std::string_view{});
}

std::optional<std::string_view> RequestHeaders::Find(std::string_view name) const noexcept {
  for (const auto& field : fields_) {
    if (Core::EqualsIgnoreCase(field.Name, name)) {
      return field.Value;
    }
  }
  return std::nullopt;
}

bool RequestHeaders::Contains(std::string_view name) const noexcept { return Find(name).has_value(); }

std::size_t RequestHeaders::Count(std::string_view name) const noexcept {
  return static_cast<std::size_t>(std::count_if(
      fields_.begin(), fields_.end(), [&](const HeaderField& f) { return Core::EqualsIgnoreCase(f.Name, name); }));
}

std::string_view ResponseHeaders::Get(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < count_; ++i) {
    if (Core::EqualsIgnoreCase(fields_[i].Name, name)) {
      return fields_[i].Value;
    }
  }
  return {};
}

bool ResponseHeaders::Contains(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < count_; ++i) {
    if (Core::EqualsIgnoreCase(fields_[i].Name, name)) {
      return true;
    }
  }
  return false;
}

void ResponseHeaders::Set(std::string_view name, std::string_view value) {
  // The new field goes to the end of the list, not to the old one's place.
  Remove(name);
  Add(name, value);
}

void ResponseHeaders::Add(std::string_view name, std::string_view value) {
  // Slots past count_ are left over from removed or cleared fields, and assigning to them reuses
  // their string capacity.
  if (count_ == fields_.size()) {
    fields_.emplace_back();
  }
  fields_[count_].Name.assign(name);
  fields_[count_].Value.assign(value);
  ++count_;
}

void ResponseHeaders::Remove(std::string_view name) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    if (!Core::EqualsIgnoreCase(fields_[i].Name, name)) {
      if (kept != i) {
        // Swapping keeps the order of the remaining fields and saves the dropped strings for
        // reuse. Removing A from A, B, A, C leaves B, C, A, A with a count of 2.
        std::swap(fields_[kept], fields_[i]);
      }
      ++kept;
    }
  }
  count_ = kept;
}

std::size_t StringBodySource::Read(std::span<std::byte> buffer, IBodyReadCompletion& /*completion*/) {
  const std::size_t n = std::min(buffer.size(), text_.size() - offset_);
  std::memcpy(buffer.data(), text_.data() + offset_, n);
  offset_ += n;
  return n;
}

void HttpRequest::Reset() noexcept {
  Method = {};
  Path.clear();
  PathBase = {};
  QueryString = {};
  Protocol = {};
  RawTarget = {};
  Headers.Clear();
  ContentLength = -1;
}

void HttpResponse::Clear() {
  if (started_) {
    throw Core::InvalidOperationException("The response cannot be cleared, it has already started sending.");
  }
  StatusCode = StatusCodes::Status200OK;
  Headers.Clear();
  ContentLength.reset();
  body_.reset();
}

void HttpResponse::SetBody(std::unique_ptr<IBodySource> body) {
  if (started_) {
    throw Core::InvalidOperationException("The response has already started.");
  }
  body_ = std::move(body);
}

void HttpResponse::Write(std::string text) { SetBody(std::make_unique<StringBodySource>(std::move(text))); }

void HttpResponse::Reset() noexcept {
  StatusCode = StatusCodes::Status200OK;
  Headers.Clear();
  ContentLength.reset();
  body_.reset();
  started_ = false;
}

HttpContext::~HttpContext() {
  if (aborted_) {
    aborted_->Dispose();
  }
}

Core::CancellationToken HttpContext::RequestAborted() const {
  if (!aborted_) {
    aborted_ = std::make_unique<Core::CancellationTokenSource>();
    // An abort raised before anyone asked had no source to cancel, so a late caller gets one that
    // is cancelled at once.
    if (abortRaised_) {
      aborted_->Cancel();
    }
  }
  return aborted_->Token();
}

std::vector<std::exception_ptr> HttpContext::RaiseAborted() {
  abortRaised_ = true;
  return aborted_ ? aborted_->Cancel() : std::vector<std::exception_ptr>{};
}

void HttpContext::Reset() noexcept {
  Request.Reset();
  Response.Reset();
  abortRequested_ = false;
  // If this stayed set, the next request's first RequestAborted call would return a cancelled
  // token.
  abortRaised_ = false;
  // Tokens handed out for the finished request must not see a later request's abort.
  if (aborted_) {
    aborted_->Dispose();
    aborted_.reset();
  }
}

}  // namespace Orvane::Http
