#include "platform/posix/read_threads.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/io_error.h"

namespace Orvane::Platform {

namespace {

// Enough to keep a disk's queue busy; more would only add threads that wait for the same disk.
constexpr std::size_t kMaxThreads = 4;

class ReadThreads {
 public:
  ~ReadThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  bool Queue(ReadStream::PendingRead& read) noexcept {
    std::unique_lock lock(mutex_);
    read.Next = nullptr;
    if (last_ != nullptr) {
      last_->Next = &read;
    } else {
      first_ = &read;
    }
    last_ = &read;
    ++queued_;
    if (queued_ > idle_ && threads_.size() < kMaxThreads) {
      StartThread();
    }
    if (threads_.empty()) {
      // No thread could be had: take the read back.
      first_ = last_ = nullptr;
      queued_ = 0;
      return false;
    }
    lock.unlock();
    ready_.notify_one();
    return true;
  }

 private:
  // Called with the lock held. A thread that cannot be had leaves the reads to those there are.
  void StartThread() noexcept {
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
      threads_.emplace_back([this] { Run(); });
    } catch (...) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || first_ != nullptr; });
      --idle_;
      if (stopping_) {
        return;  // nothing is outstanding when the process ends
      }
      ReadStream::PendingRead& read = *first_;
      first_ = read.Next;
      if (first_ == nullptr) {
        last_ = nullptr;
      }
      --queued_;
      lock.unlock();
      std::exception_ptr error;
      const std::size_t count = ReadNow(read, error);
      // The read's owner may end it the moment it hears of the end: nothing touches it after.
      read.Completion->OnReadCompleted(count, error);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  ReadStream::PendingRead* first_ = nullptr;
  ReadStream::PendingRead* last_ = nullptr;
  std::size_t queued_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

bool QueueRead(ReadStream::PendingRead& read) noexcept {
  static ReadThreads threads;
  return threads.Queue(read);
}

std::size_t ReadNow(const ReadStream::PendingRead& read, std::exception_ptr& error) noexcept {
  const std::size_t wanted = read.Buffer.size() < SSIZE_MAX ? read.Buffer.size() : SSIZE_MAX;
  for (;;) {
    const ssize_t count =
        ::pread(static_cast<int>(read.Handle), read.Buffer.data(), wanted, static_cast<off_t>(read.Offset));
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      const int code = errno;
      try {
        error = IoErrorFromNative(code, *read.Path);
      } catch (...) {
        error = std::current_exception();
      }
      return 0;
    }
  }
}

}  // namespace Orvane::Platform
