#pragma once
// The mapping from errno to the codes of the error table (Linux and macOS).

#include "platform/io_error.h"

namespace Orvane::Platform {

// The table code for an errno value, or 0 when the error has no row of its own. ENOENT tells
// a missing file (the folder above exists) from a missing folder on the way.
int TableCodeForErrno(int error, IoAction action, bool parentExists) noexcept;

}  // namespace Orvane::Platform
