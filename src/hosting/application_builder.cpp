/*
 * Keeps the stage factories until Build, which runs them to wrap one request delegate around
 * another from the inside out.
 */
#include "hosting/application_builder.h"

#include "http/status_codes.h"

namespace Orvane::Hosting {

IApplicationBuilder& ApplicationBuilder::Use(Middleware middleware) {
  stages_.push_back(std::move(middleware));
  return *this;
}

// The server adds "Content-Length: 0" to the empty body.
void ApplicationBuilder::EndOfPipeline(Http::HttpContext& context) {
  context.Response.StatusCode = Http::StatusCodes::Status404NotFound;
}

Http::RequestDelegate ApplicationBuilder::Build() {
  Http::RequestDelegate next = &ApplicationBuilder::EndOfPipeline;
  // Backwards because a factory needs its successor ready: with A then B added, B wraps the 404
  // end, A wraps B, and A sees requests first.
  for (auto it = stages_.rbegin(); it != stages_.rend(); ++it) {
    next = (*it)(std::move(next));
  }
  return next;
}

}  // namespace Orvane::Hosting
