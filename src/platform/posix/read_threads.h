#pragma once
// The read threads that wait for the disk for ReadStream::ReadAt (Linux and macOS).
//
// A few threads, started one at a time as reads find every started one busy, and the first
// of them only when the first read needs it. Each starts with every signal blocked: a thread
// inherits its starter's mask, so the starter blocks them all around the start. No signal is
// ever taken on a read thread, whenever it was started; the console signals reach the thread
// that waits for them, or keep their default action before the host's run.

#include "platform/read_stream.h"

namespace Orvane::Platform {

// Hands `read` to a read thread, which reads with a plain positional read and then calls the
// read's completion. False when no thread runs and none can be started: the read is not
// queued, and the caller reads itself.
bool QueueRead(ReadStream::PendingRead& read) noexcept;

// The read that a read thread performs: the count (0 at the end of the file), or the error.
std::size_t ReadNow(const ReadStream::PendingRead& read, std::exception_ptr& error) noexcept;

}  // namespace Orvane::Platform
