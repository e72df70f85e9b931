/*
 * Checks the reason phrase for a range of HTTP status codes, from 100 to 505, and the answer for
 * codes that have none. A single table pairs each code with its exact text, and one loop looks
 * them up in turn.
 */
#include "http/status_codes.h"

#include <gtest/gtest.h>

namespace Orvane::Http {
namespace {

TEST(StatusCodesTest, ReasonPhrases) {
  struct Row {
    int Code;
    const char* Phrase;
  };
  // The named constants are used as inputs, so a constant with a wrong number shows up as a wrong
  // phrase. The last three rows expect an empty phrase: 299 lies in the success range but gets no
  // general text for its class, and zero and negative numbers are accepted as input without an
  // error.
  const Row rows[] = {
      {StatusCodes::Status100Continue, "Continue"},
      {StatusCodes::Status200OK, "OK"},
      {StatusCodes::Status204NoContent, "No Content"},
      {StatusCodes::Status206PartialContent, "Partial Content"},
      {StatusCodes::Status301MovedPermanently, "Moved Permanently"},
      {StatusCodes::Status302Found, "Found"},
      {StatusCodes::Status304NotModified, "Not Modified"},
      {StatusCodes::Status307TemporaryRedirect, "Temporary Redirect"},
      {StatusCodes::Status400BadRequest, "Bad Request"},
      {StatusCodes::Status403Forbidden, "Forbidden"},
      {StatusCodes::Status404NotFound, "Not Found"},
      {StatusCodes::Status405MethodNotAllowed, "Method Not Allowed"},
      {StatusCodes::Status408RequestTimeout, "Request Timeout"},
      {StatusCodes::Status411LengthRequired, "Length Required"},
      {StatusCodes::Status412PreconditionFailed, "Precondition Failed"},
      {StatusCodes::Status413PayloadTooLarge, "Payload Too Large"},
      {StatusCodes::Status414UriTooLong, "URI Too Long"},
      {StatusCodes::Status416RangeNotSatisfiable, "Range Not Satisfiable"},
      {StatusCodes::Status431RequestHeaderFieldsTooLarge, "Request Header Fields Too Large"},
      {StatusCodes::Status500InternalServerError, "Internal Server Error"},
      {StatusCodes::Status501NotImplemented, "Not Implemented"},
      {StatusCodes::Status503ServiceUnavailable, "Service Unavailable"},
      {StatusCodes::Status505HttpVersionNotSupported, "HTTP Version Not Supported"},
      {299, ""},
      {0, ""},
      {-1, ""},
  };
  for (const auto& row : rows) {
    // Puts the code into the failure message, which would otherwise show just the two phrases.
    SCOPED_TRACE(row.Code);
    EXPECT_EQ(ReasonPhrase(row.Code), row.Phrase);
  }
}

}  // namespace
}  // namespace Orvane::Http
