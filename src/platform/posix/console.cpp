#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/console_text.h"

namespace Orvane::Platform {

void WriteConsoleLine(ConsoleStream stream, std::string_view text) {
  const std::string line = ConsoleLineText(text);
  const int fd = stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO;
  std::lock_guard lock(ConsoleStreamLock(stream));
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // a closed or broken console loses the line; nothing else can be done
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace Orvane::Platform
