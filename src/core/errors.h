#pragma once
// Error kinds of the whole system and the full text in which the console shows an error.
//
// Every failure is an exception of a named kind with a fixed message. An error can carry the
// error that caused it (its inner error). The full text is: the kind's full name, ": " and the
// message when there is one, then for an inner error " ---> ", the inner error's full text, a
// line end and "   --- End of inner exception stack trace ---". C++ exceptions carry no call
// stack, so no stack frames are ever shown.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Core {

// The console's line end; an error's full text uses it too.
inline constexpr std::string_view kNewLine = "\r\n";

class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}, std::exception_ptr inner = nullptr);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  const std::exception_ptr& InnerException() const noexcept { return inner_; }
  // The namespace-qualified name of the error's kind, parts joined by ".".
  virtual std::string_view FullName() const noexcept { return "Orvane.Core.Exception"; }

 private:
  std::string message_;
  std::exception_ptr inner_;
};

#define ORVANE_ERROR_KIND(Kind, Base)                                                    \
  class Kind : public Base {                                                             \
   public:                                                                               \
    using Base::Base;                                                                    \
    std::string_view FullName() const noexcept override { return "Orvane.Core." #Kind; } \
  }

ORVANE_ERROR_KIND(SystemException, Exception);
ORVANE_ERROR_KIND(InvalidOperationException, SystemException);
ORVANE_ERROR_KIND(ObjectDisposedException, InvalidOperationException);
ORVANE_ERROR_KIND(FormatException, SystemException);
ORVANE_ERROR_KIND(NotSupportedException, SystemException);
ORVANE_ERROR_KIND(OperationCanceledException, SystemException);
ORVANE_ERROR_KIND(UnauthorizedAccessException, SystemException);
ORVANE_ERROR_KIND(OutOfMemoryException, SystemException);
ORVANE_ERROR_KIND(IOException, SystemException);
ORVANE_ERROR_KIND(DirectoryNotFoundException, IOException);
ORVANE_ERROR_KIND(FileNotFoundException, IOException);
ORVANE_ERROR_KIND(PathTooLongException, IOException);

// An invalid argument. The message is followed by a line end and "Parameter name: " and the name.
class ArgumentException : public SystemException {
 public:
  ArgumentException(std::string_view message, std::string paramName, std::exception_ptr inner = nullptr);
  const std::string& ParamName() const noexcept { return paramName_; }
  std::string_view FullName() const noexcept override { return "Orvane.Core.ArgumentException"; }

 private:
  std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(std::string paramName);
  std::string_view FullName() const noexcept override { return "Orvane.Core.ArgumentNullException"; }
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  ArgumentOutOfRangeException(std::string paramName, std::string_view message);
  std::string_view FullName() const noexcept override { return "Orvane.Core.ArgumentOutOfRangeException"; }
};

// An operating-system failure with its native error code; the message is the system's text.
class Win32Exception : public SystemException {
 public:
  Win32Exception(int nativeErrorCode, std::string message);
  int NativeErrorCode() const noexcept { return code_; }
  std::string_view FullName() const noexcept override { return "Orvane.Core.Win32Exception"; }

 private:
  int code_;
};

// A socket failure as the operating system reports it.
class SocketException : public Win32Exception {
 public:
  using Win32Exception::Win32Exception;
  std::string_view FullName() const noexcept override { return "Orvane.Core.SocketException"; }
};

// Several errors reported together, for instance by the callbacks of one notification.
class AggregateException : public Exception {
 public:
  explicit AggregateException(std::vector<std::exception_ptr> errors);
  const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return errors_; }
  std::string_view FullName() const noexcept override { return "Orvane.Core.AggregateException"; }

 private:
  std::vector<std::exception_ptr> errors_;
};

#undef ORVANE_ERROR_KIND

// The full text of an error, in the form described above. Errors that are not ours show the
// C++ type name written with "." between its parts.
std::string FullText(const std::exception& error);
std::string FullText(const std::exception_ptr& error);

}  // namespace Orvane::Core
