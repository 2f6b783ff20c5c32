// A limit on the bytes that wait between two threads of a mirror session,
// beside the entry count of the queue they wait in. Acquire waits on a
// condition variable until the bytes fit; one holder always passes when
// nothing is held, so that a single item larger than the budget cannot stall
// the stream. Close releases every waiter for good.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

class ByteBudget {
 public:
  explicit ByteBudget(size_t limit) : limit_(limit) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // True once bytes are counted; false when the budget is closed (nothing
  // counted then).
  bool Acquire(size_t bytes) {
    std::unique_lock lock(lock_);
    room_.wait(lock, [&] { return closed_ || held_ == 0 || held_ + bytes <= limit_; });
    if (closed_) return false;
    held_ += bytes;
    return true;
  }

  void Release(size_t bytes) {
    {
      std::lock_guard lock(lock_);
      held_ -= bytes < held_ ? bytes : held_;
    }
    room_.notify_all();
  }

  void Close() {
    {
      std::lock_guard lock(lock_);
      closed_ = true;
    }
    room_.notify_all();
  }

  size_t Held() const {
    std::lock_guard lock(lock_);
    return held_;
  }

 private:
  const size_t limit_;
  mutable std::mutex lock_;
  std::condition_variable room_;
  size_t held_ = 0;
  bool closed_ = false;
};
