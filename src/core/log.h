#pragma once
// The host's log. It has no output: messages of the host and the server are accepted and
// discarded, so nothing of them is ever visible. It exists so that the places that log stay
// visible in the code and can be given a sink later.

#include <exception>
#include <string_view>

namespace Orvane::Core {

enum class LogLevel { Trace, Debug, Information, Warning, Error, Critical };

class Log {
 public:
  static void Write(LogLevel, int /*eventId*/, std::string_view /*message*/,
                    const std::exception_ptr& /*error*/ = nullptr) noexcept {}
};

}  // namespace Orvane::Core
