#pragma once
// What a thread releases and takes again soon, kept for it up to a bound: objects that come
// and go with every request (their memory, or the objects themselves with the room of their
// texts), so that a warm thread allocates none. Meant for a thread_local.

#include <cstddef>
#include <new>
#include <type_traits>

namespace Orvane::Core {

// T = void keeps raw memory blocks of one size; any other T keeps whole objects.
//
// With MinGW's emulated thread-locals a thread's storage is freed before the destructors of
// its thread_local objects run, so a destructor there would end the kept objects from freed
// memory: there the store has none, and what a thread keeps stays when the thread ends (a
// bounded amount, once per thread).
template <class T, std::size_t MaxKept = 16>
class KeptObjects {
 public:
  KeptObjects() = default;
  KeptObjects(const KeptObjects&) = delete;
  KeptObjects& operator=(const KeptObjects&) = delete;
#if !defined(__MINGW32__)
  ~KeptObjects() {
    while (count_ > 0) {
      End(kept_[--count_]);
    }
  }
#endif

  // One that was kept, as it was released; nullptr when none is kept.
  T* Take() noexcept { return count_ > 0 ? kept_[--count_] : nullptr; }
  // Keeps it for a later Take; false when enough are kept (the caller then ends it).
  bool Keep(T* kept) noexcept {
    if (count_ == MaxKept) {
      return false;
    }
    kept_[count_++] = kept;
    return true;
  }
  // A kept object, or a new one.
  T* TakeOrMake() requires(!std::is_void_v<T>) {
    T* kept = Take();
    return kept != nullptr ? kept : new T();
  }
  // Keeps it, or ends it when enough are kept.
  void Release(T* kept) noexcept {
    if (!Keep(kept)) {
      End(kept);
    }
  }
  // Ends one that is not kept: destroys it (objects) and frees its memory.
  static void End(T* kept) noexcept {
    if constexpr (!std::is_void_v<T>) {
      kept->~T();
    }
    ::operator delete(kept);
  }

 private:
  T* kept_[MaxKept] = {};
  std::size_t count_ = 0;
};

}  // namespace Orvane::Core
