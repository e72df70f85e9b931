#pragma once
// A response body as the connection pulls it: one read at a time into a buffer that the
// connection lends, each read written out before the next one starts.
//
// A read either completes at once, which keeps the common path free of any hand-over, or
// later, from any thread: a source that would have to wait for the disk says so and finishes
// the read elsewhere, so that no I/O thread waits for it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

namespace Orvane::Http {

// Receives the end of a read that did not complete at once.
class IBodyReadCompletion {
 public:
  // Called exactly once per deferred read, on any thread. `count` bytes were written to the
  // front of the lent buffer (0: the body has ended); `error` is set when the read failed,
  // and then `count` is 0. The receiver moves back to its own thread itself.
  virtual void OnBodyRead(std::size_t count, std::exception_ptr error) noexcept = 0;

 protected:
  ~IBodyReadCompletion() = default;
};

class IBodySource {
 public:
  // What Read returns when the read goes on after it has returned.
  static constexpr std::size_t kPending = static_cast<std::size_t>(-1);

  virtual ~IBodySource() = default;

  // The number of bytes that the body holds, known without reading it; -1 when unknown.
  virtual std::int64_t Length() const noexcept = 0;
  // The most that one read should ask for. The connection lends a buffer of at most this
  // size (and at most its own output limit).
  virtual std::size_t ReadSize() const noexcept = 0;

  // Starts the next read into the front of `buffer`. Completed at once: returns the count
  // (0: the body has ended) and never calls `completion`. Deferred: returns kPending and
  // calls completion.OnBodyRead exactly once later; the buffer stays lent until then and the
  // source stays alive until then. That call may free the source (inside it, or on the
  // connection's thread before it has returned), take the buffer back and end `completion`:
  // once it makes the call, the source touches none of the three. An error thrown here is a
  // read error.
  virtual std::size_t Read(std::span<std::byte> buffer, IBodyReadCompletion& completion) = 0;
};

}  // namespace Orvane::Http
