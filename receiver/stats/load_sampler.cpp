/*
 * Runs one background thread that reads processor times through the supplied source and adds
 * integer load percentages to the sums under lock_. Start resets the sums before the thread
 * begins. Stop clears running_, wakes the thread, joins it and turns the sums into an average.
 */
#include "receiver/stats/load_sampler.h"

LoadSampler::LoadSampler(TimesSource source, uint32_t interval_ms)
    : source_(std::move(source)), interval_ms_(interval_ms) {}

LoadSampler::~LoadSampler() { Stop(); }

bool LoadSampler::Start() {
  std::lock_guard<std::mutex> hold(lock_);
  if (thread_.joinable()) return false;
  running_ = true;
  sum_ = 0;
  samples_ = 0;
  thread_ = std::thread([this] { Run(); });
  return true;
}

int LoadSampler::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!thread_.joinable()) return 0;
    running_ = false;
  }
  wake_.notify_all();
  thread_.join();
  std::lock_guard<std::mutex> hold(lock_);
  // Integer division truncates: samples of 30 and 31 give 61 / 2 = 30.
  return samples_ ? static_cast<int>(sum_ / samples_) : 0;
}

bool LoadSampler::IsRunning() const {
  std::lock_guard<std::mutex> hold(lock_);
  return running_;
}

void LoadSampler::Run() {
  platform::ProcessorTimes base;
  source_(&base);
  std::unique_lock<std::mutex> hold(lock_);
  while (running_) {
    // The source is read without the lock, so Stop and IsRunning are not held up by a slow read.
    hold.unlock();
    platform::ProcessorTimes now;
    const bool read = source_(&now);
    hold.lock();
    const uint64_t kernel = now.kernel - base.kernel;
    const uint64_t user = now.user - base.user;
    // Counters that went backwards (a read that failed) give no sample.
    if (read && now.kernel >= base.kernel && now.user >= base.user && kernel + user > 0) {
      // This is the load between two good reads. Kernel 300 and user 100 since the base give 100 *
      // 100 / 400 = 25. The base moves only after a sample, so a rejected read widens the next
      // interval and its time is not lost.
      sum_ += static_cast<int64_t>(100 * user / (kernel + user));
      ++samples_;
      base = now;
    }
    wake_.wait_for(hold, std::chrono::milliseconds(interval_ms_), [this] { return !running_; });
  }
}
