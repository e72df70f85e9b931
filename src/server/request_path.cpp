#include "server/request_path.h"

#include <cstring>

#include "http/percent_coding.h"

namespace Orvane::Server {

namespace {

// RFC 3986, 5.2.4, for a path that begins with "/", in place: the output never runs ahead of
// the input. The output is a row of "/segment" units; ".." drops the last of them, and a
// final "." or ".." leaves a trailing "/".
void RemoveDotSegments(std::string& path) {
  char* text = path.data();
  const std::size_t size = path.size();
  std::size_t read = 0;
  std::size_t write = 0;
  while (read < size) {
    const std::size_t segmentBegin = read + 1;  // text[read] is "/"
    const char* slash = static_cast<const char*>(std::memchr(text + segmentBegin, '/', size - segmentBegin));
    const std::size_t segmentEnd = slash == nullptr ? size : static_cast<std::size_t>(slash - text);
    const std::size_t length = segmentEnd - segmentBegin;
    const bool last = segmentEnd == size;
    const bool dot = length == 1 && text[segmentBegin] == '.';
    const bool dotDot = length == 2 && text[segmentBegin] == '.' && text[segmentBegin + 1] == '.';
    if (dot || dotDot) {
      if (dotDot) {
        while (write > 0 && text[--write] != '/') {
        }
      }
      if (last) {
        text[write++] = '/';
      }
    } else {
      std::memmove(text + write, text + read, length + 1);
      write += length + 1;
    }
    read = segmentEnd;
  }
  path.resize(write == 0 ? 1 : write);
  path[0] = '/';
}

}  // namespace

bool DecodeRequestPath(std::string_view rawPath, std::string& out) {
  out.clear();
  if (rawPath.empty() || rawPath.front() != '/') {
    return false;
  }
  if (!Http::AppendDecodedPath(rawPath, out)) {
    return false;
  }
  RemoveDotSegments(out);
  return true;
}

}  // namespace Orvane::Server
