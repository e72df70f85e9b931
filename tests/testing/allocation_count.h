#pragma once
// Counts the allocations of a stretch of a test: this header replaces the global operator new
// and delete of the test binary, so it is included by exactly one file of a binary.

#include <atomic>
#include <cstdlib>
#include <new>

namespace Orvane::Testing::Detail {

inline std::atomic<bool> countingAllocations{false};
inline std::atomic<long> allocationCount{0};

inline void* Allocate(std::size_t size) {
  if (countingAllocations.load(std::memory_order_relaxed)) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

}  // namespace Orvane::Testing::Detail

void* operator new(std::size_t size) { return Orvane::Testing::Detail::Allocate(size); }
void* operator new[](std::size_t size) { return Orvane::Testing::Detail::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Orvane::Testing {

// Counts from its creation to its end; one at a time.
class CountAllocations {
 public:
  CountAllocations() {
    Detail::allocationCount = 0;
    Detail::countingAllocations = true;
  }
  ~CountAllocations() { Detail::countingAllocations = false; }
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
  long Count() const { return Detail::allocationCount.load(); }
};

}  // namespace Orvane::Testing
