#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace Orvane::Platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Out of memory only: the start-up code's own split is the best left.
    for (int i = 1; i < argc; ++i) {
      args.emplace_back(argv[i]);
    }
    return args;
  }
  for (int i = 1; i < count; ++i) {
    args.push_back(Narrow(wide[i]));
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace Orvane::Platform
