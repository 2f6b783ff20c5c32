// The processor load while the PC screen is mirrored: a thread that samples
// the processor's times every interval from Start until Stop and averages
// 100 x user time / (kernel time + user time) over the samples, where kernel
// time includes idle time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/processor_times.h"

class LoadSampler {
 public:
  using TimesSource = std::function<bool(platform::ProcessorTimes*)>;

  LoadSampler(TimesSource source, uint32_t interval_ms);
  ~LoadSampler();
  LoadSampler(const LoadSampler&) = delete;
  LoadSampler& operator=(const LoadSampler&) = delete;

  // Starts the sampling thread; false when it runs already.
  bool Start();
  // Wakes and joins the thread; returns the average load in percent (0
  // without any sample). A sampler that was not started gives 0.
  int Stop();
  bool IsRunning() const;

 private:
  void Run();

  TimesSource source_;
  uint32_t interval_ms_;
  mutable std::mutex lock_;  // guards running_ and the sums
  std::condition_variable wake_;
  bool running_ = false;
  int64_t sum_ = 0;
  int64_t samples_ = 0;
  std::thread thread_;
};
