#pragma once
// Fixed-size memory blocks, reused. One pool per I/O queue and block size: it is used only on
// its queue's thread, so it needs no lock.

#include <cstddef>
#include <memory>
#include <vector>

namespace Orvane::Server {

class BufferPool {
 public:
  // `maxFree`: how many returned blocks are kept for reuse; further ones are freed.
  BufferPool(std::size_t blockSize, std::size_t maxFree) : blockSize_(blockSize), maxFree_(maxFree) {}

  std::size_t BlockSize() const noexcept { return blockSize_; }
  char* Take();
  void Give(char* block) noexcept;

 private:
  std::size_t blockSize_;
  std::size_t maxFree_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// A block taken from a pool, given back when dropped.
class PooledBlock {
 public:
  PooledBlock() = default;
  ~PooledBlock() { Release(); }
  PooledBlock(const PooledBlock&) = delete;
  PooledBlock& operator=(const PooledBlock&) = delete;

  bool Held() const noexcept { return data_ != nullptr; }
  char* Data() const noexcept { return data_; }
  std::size_t Size() const noexcept { return pool_ != nullptr ? pool_->BlockSize() : 0; }
  void Take(BufferPool& pool) {
    if (data_ == nullptr) {
      data_ = pool.Take();
      pool_ = &pool;
    }
  }
  // The block leaves its pool for good: the caller frees it.
  std::unique_ptr<char[]> Detach() noexcept {
    std::unique_ptr<char[]> block(data_);
    data_ = nullptr;
    return block;
  }
  void Release() noexcept {
    if (data_ != nullptr) {
      pool_->Give(data_);
      data_ = nullptr;
    }
  }

 private:
  BufferPool* pool_ = nullptr;
  char* data_ = nullptr;
};

}  // namespace Orvane::Server
