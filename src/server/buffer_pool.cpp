#include "server/buffer_pool.h"

namespace Orvane::Server {

char* BufferPool::Take() {
  if (free_.empty()) {
    return new char[blockSize_];
  }
  char* block = free_.back().release();
  free_.pop_back();
  return block;
}

void BufferPool::Give(char* block) noexcept {
  std::unique_ptr<char[]> owned(block);
  if (free_.size() < maxFree_) {
    try {
      free_.push_back(std::move(owned));
    } catch (...) {
      // Out of memory for the free list: the block is freed instead.
    }
  }
}

}  // namespace Orvane::Server
