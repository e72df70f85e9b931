#pragma once
// The one lock under which processes are created (Windows only). A started program inherits
// every handle that is inheritable at the moment of its creation; a handle that the system
// can only make non-inheritable after creating it (an accepted socket) is made and marked
// under this lock, so that no creation sees it in between.

#include <mutex>

namespace Orvane::Platform {

std::mutex& ProcessCreationLock();

}  // namespace Orvane::Platform
