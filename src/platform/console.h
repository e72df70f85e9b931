#pragma once
// Console output. Every line is one piece of text followed by CR LF, written in one piece and
// flushed at once; each stream takes one writer at a time, so lines from different threads
// never interleave. Line ends inside the text are written as CR LF too.

#include <string_view>

namespace Orvane::Platform {

enum class ConsoleStream { Out, Error };

void WriteConsoleLine(ConsoleStream stream, std::string_view text);

}  // namespace Orvane::Platform
