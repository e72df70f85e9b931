/*
 * Names the numeric HTTP status codes as plain int constants and declares the lookup from a number
 * to its phrase. Being ints rather than an enum, they pass to ReasonPhrase without a cast, and so
 * does a number that has no constant here. The values have gaps, such as 203 and 402, so they
 * cannot serve as consecutive table indexes.
 */
#pragma once
// Status codes the system sends and their standard reason phrases (RFC 7231, 6.1; RFC 7232;
// RFC 7233; RFC 6585; RFC 7538).

#include <string_view>

namespace Orvane::Http {

namespace StatusCodes {
// An interim answer: the final response to the same request still follows it.
inline constexpr int Status100Continue = 100;
inline constexpr int Status101SwitchingProtocols = 101;
inline constexpr int Status200OK = 200;
inline constexpr int Status201Created = 201;
inline constexpr int Status202Accepted = 202;
// By the protocol a 204 response has no body, and the same holds for 304 below.
inline constexpr int Status204NoContent = 204;
inline constexpr int Status205ResetContent = 205;
inline constexpr int Status206PartialContent = 206;
inline constexpr int Status301MovedPermanently = 301;
inline constexpr int Status302Found = 302;
inline constexpr int Status303SeeOther = 303;
inline constexpr int Status304NotModified = 304;
// 307 and 308 oblige the client to repeat the request with the same method, whereas after 301 or
// 302 it may turn a POST into a GET.
inline constexpr int Status307TemporaryRedirect = 307;
inline constexpr int Status308PermanentRedirect = 308;
inline constexpr int Status400BadRequest = 400;
inline constexpr int Status401Unauthorized = 401;
inline constexpr int Status403Forbidden = 403;
inline constexpr int Status404NotFound = 404;
inline constexpr int Status405MethodNotAllowed = 405;
inline constexpr int Status406NotAcceptable = 406;
inline constexpr int Status408RequestTimeout = 408;
inline constexpr int Status409Conflict = 409;
inline constexpr int Status410Gone = 410;
inline constexpr int Status411LengthRequired = 411;
inline constexpr int Status412PreconditionFailed = 412;
inline constexpr int Status413PayloadTooLarge = 413;
inline constexpr int Status414UriTooLong = 414;
inline constexpr int Status415UnsupportedMediaType = 415;
inline constexpr int Status416RangeNotSatisfiable = 416;
inline constexpr int Status417ExpectationFailed = 417;
inline constexpr int Status426UpgradeRequired = 426;
inline constexpr int Status428PreconditionRequired = 428;
inline constexpr int Status429TooManyRequests = 429;
inline constexpr int Status431RequestHeaderFieldsTooLarge = 431;
inline constexpr int Status500InternalServerError = 500;
inline constexpr int Status501NotImplemented = 501;
inline constexpr int Status502BadGateway = 502;
inline constexpr int Status503ServiceUnavailable = 503;
inline constexpr int Status504GatewayTimeout = 504;
inline constexpr int Status505HttpVersionNotSupported = 505;
}  // namespace StatusCodes

// The standard reason phrase ("Not Found" for 404); empty for a code without one.
std::string_view ReasonPhrase(int statusCode) noexcept;

}  // namespace Orvane::Http
