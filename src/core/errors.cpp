/*
 * Builds the messages of the exception types and renders an error with its inner errors as one
 * text. The two FullText overloads call each other: the one for a pointer rethrows it to get at
 * the object, the one for an object writes name and message, then passes its inner pointer back.
 * The recursion ends at an error without an inner one or one of a foreign type.
 */
#include "core/errors.h"

#include <new>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace Orvane::Core {

Exception::Exception(std::string message, std::exception_ptr inner)
    : message_(std::move(message)), inner_(std::move(inner)) {}

namespace {

std::string WithParameter(std::string_view message, const std::string& paramName) {
  std::string text(message);
  if (!paramName.empty()) {
    text += kNewLine;
    text += "Parameter name: ";
    text += paramName;
  }
  return text;
}

std::string ForeignTypeName(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "Orvane.Core.OutOfMemoryException";
  }
  std::string name = typeid(error).name();
#if defined(__GNUG__)
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free. If it fails, the raw type
  // name stays.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  if (status == 0 && demangled) {
    name = demangled.get();
  }
#endif
  std::string dotted;
  // Turns "std::runtime_error" into "std.runtime_error"; the extra step skips the second colon.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "::") == 0) {
      dotted += '.';
      ++i;
    } else {
      dotted += name[i];
    }
  }
  return dotted;
}

}  // namespace

// The base is initialised first, so WithParameter reads paramName before it is moved into the
// member.
ArgumentException::ArgumentException(std::string_view message, std::string paramName, std::exception_ptr inner)
    : SystemException(WithParameter(message, paramName), std::move(inner)), paramName_(std::move(paramName)) {}

ArgumentNullException::ArgumentNullException(std::string paramName)
    : ArgumentException("Value cannot be null.", std::move(paramName)) {}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName, std::string_view message)
    : ArgumentException(message.empty() ? "Specified argument was out of the range of valid values." : message,
                        std::move(paramName)) {}

Win32Exception::Win32Exception(int nativeErrorCode, std::string message)
    : SystemException(std::move(message)), code_(nativeErrorCode) {}

// The first error doubles as the inner exception, so FullText shows that one alone; the full list
// stays in errors_.
AggregateException::AggregateException(std::vector<std::exception_ptr> errors)
    : Exception("One or more errors occurred.", errors.empty() ? nullptr : errors.front()),
      errors_(std::move(errors)) {}

std::string FullText(const std::exception& error) {
  std::string text;
  const auto* own = dynamic_cast<const Exception*>(&error);
  std::string_view message = error.what();
  if (own != nullptr) {
    text = own->FullName();
    message = own->Message();
  } else {
    text = ForeignTypeName(error);
  }
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  // An inner error is written out whole, its own inner errors included, before the end marker, so
  // markers close from the innermost outwards.
  if (own != nullptr && own->InnerException()) {
    text += " ---> ";
    text += FullText(own->InnerException());
    text += kNewLine;
    text += "   --- End of inner exception stack trace ---";
  }
  return text;
}

std::string FullText(const std::exception_ptr& error) {
  if (!error) {
    return {};
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return FullText(e);
  } catch (...) {
    return "Orvane.Core.Exception: An error of unknown kind occurred.";
  }
}

}  // namespace Orvane::Core
