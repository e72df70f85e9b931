#include <signal.h>

namespace Orvane::Platform {

// A peer or pipe that closes must never kill the server: writes report EPIPE instead.
void PrepareProcess() { signal(SIGPIPE, SIG_IGN); }

}  // namespace Orvane::Platform
