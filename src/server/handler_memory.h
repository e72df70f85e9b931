#pragma once
// Room inside a connection's transport for the one operation it keeps outstanding while the
// connection is idle (the wait for the next request's first bytes): waiting then costs this
// room and no allocation.
// An operation that does not fit, or a second one while the room is taken, gets ordinary
// memory. Used on the connection's thread only.

#include <cstddef>
#include <new>

namespace Orvane::Server {

class HandlerMemory {
 public:
  HandlerMemory() = default;
  HandlerMemory(const HandlerMemory&) = delete;
  HandlerMemory& operator=(const HandlerMemory&) = delete;

  void* Allocate(std::size_t size) {
    if (!inUse_ && size <= sizeof storage_) {
      inUse_ = true;
      return storage_;
    }
    return ::operator new(size);
  }
  void Deallocate(void* pointer) noexcept {
    if (pointer == storage_) {
      inUse_ = false;
    } else {
      ::operator delete(pointer);
    }
  }

 private:
  // An Asio read operation with a handler that holds one shared pointer and one pointer fits.
  alignas(std::max_align_t) unsigned char storage_[160];
  bool inUse_ = false;
};

// The allocator that hands a handler's operation the transport's room.
template <class T>
class HandlerAllocator {
 public:
  using value_type = T;
  explicit HandlerAllocator(HandlerMemory& memory) noexcept : memory_(&memory) {}
  template <class U>
  HandlerAllocator(const HandlerAllocator<U>& other) noexcept : memory_(other.memory_) {}  // NOLINT: rebinding

  T* allocate(std::size_t count) { return static_cast<T*>(memory_->Allocate(sizeof(T) * count)); }
  void deallocate(T* pointer, std::size_t) noexcept { memory_->Deallocate(pointer); }
  template <class U>
  bool operator==(const HandlerAllocator<U>& other) const noexcept {
    return memory_ == other.memory_;
  }

 private:
  template <class U>
  friend class HandlerAllocator;
  HandlerMemory* memory_;
};

}  // namespace Orvane::Server
