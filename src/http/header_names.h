/*
 * Gives header names and a few header values as compile-time string views over literals, so using
 * one allocates nothing and the text lives as long as the program. Being inline, each constant is
 * one object across the translation units that include it.
 */
#pragma once
// The header field names the system reads or writes, each written once. Field names compare
// ignoring letter case (RFC 7230, 3.2); these are the canonical spellings that go on the wire.

#include <string_view>

namespace Orvane::Http::HeaderNames {

// Comparing these views with == respects letter case. A received name such as "content-length"
// matches ContentLength only through a lookup that ignores case, such as RequestHeaders::Get.
inline constexpr std::string_view Accept = "Accept";
inline constexpr std::string_view AcceptRanges = "Accept-Ranges";
inline constexpr std::string_view Allow = "Allow";
inline constexpr std::string_view CacheControl = "Cache-Control";
inline constexpr std::string_view Connection = "Connection";
inline constexpr std::string_view ContentLength = "Content-Length";
inline constexpr std::string_view ContentRange = "Content-Range";
inline constexpr std::string_view ContentType = "Content-Type";
inline constexpr std::string_view Date = "Date";
inline constexpr std::string_view ETag = "ETag";
inline constexpr std::string_view Expect = "Expect";
inline constexpr std::string_view Host = "Host";
inline constexpr std::string_view IfMatch = "If-Match";
inline constexpr std::string_view IfModifiedSince = "If-Modified-Since";
inline constexpr std::string_view IfNoneMatch = "If-None-Match";
inline constexpr std::string_view IfRange = "If-Range";
inline constexpr std::string_view IfUnmodifiedSince = "If-Unmodified-Since";
inline constexpr std::string_view LastModified = "Last-Modified";
inline constexpr std::string_view Location = "Location";
inline constexpr std::string_view Range = "Range";
inline constexpr std::string_view Server = "Server";
inline constexpr std::string_view TransferEncoding = "Transfer-Encoding";

}  // namespace Orvane::Http::HeaderNames

namespace Orvane::Http::HeaderValues {

// These are single list elements, not whole field values. For "Keep-Alive, Upgrade",
// ListContainsToken finds KeepAlive, whereas comparing the whole value with == does not.
inline constexpr std::string_view Chunked = "chunked";
inline constexpr std::string_view Close = "close";
inline constexpr std::string_view KeepAlive = "keep-alive";
// The number stands last because a C++ identifier cannot begin with a digit.
inline constexpr std::string_view Continue100 = "100-continue";
inline constexpr std::string_view Bytes = "bytes";

}  // namespace Orvane::Http::HeaderValues
