#pragma once
// The kind and message of an error raised as an exception_ptr, for comparing with a table.

#include <exception>
#include <string>

#include "core/errors.h"

namespace Orvane::Testing {

struct ErrorText {
  std::string Kind;
  std::string Message;
};

inline ErrorText Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Core::Exception& e) {
    return {std::string(e.FullName()), e.Message()};
  } catch (...) {
    return {"not an error of ours", ""};
  }
}

}  // namespace Orvane::Testing
