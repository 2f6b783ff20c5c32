/*
 * Runs one background thread that first performs the bandwidth test and reports its result, then
 * once a period reports how fast the stream's byte count grew. Start and Stop share lock_ and
 * running_ with Run, and the condition variable lets Stop cut a period's wait short instead of
 * waiting it out.
 */
#include "screen_reports.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "device_emulator.h"
#include "screen_receiver.h"

namespace device {

ScreenReports::ScreenReports(DeviceEmulator& device, const ScreenReceiver& stream, Options options)
    : device_(device), stream_(stream), options_(options) {}

void ScreenReports::Start() {
  std::lock_guard<std::mutex> lock(lock_);
  if (running_) return;
  // Assigning a new thread to a std::thread that is still joinable terminates the program, so any
  // earlier thread is joined first.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread(&ScreenReports::Run, this);
}

void ScreenReports::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    running_ = false;
    // The flag is cleared and waiters woken under the lock, so Run's wait predicate cannot miss
    // the change.
    wake_.notify_all();
  }
  // The join happens outside the lock because Run takes lock_ again each period. The test before
  // Run's loop holds no lock, so this can wait up to the test's time-out.
  if (thread_.joinable()) thread_.join();
}

void ScreenReports::Run() {
  DeviceEmulator::BandwidthResult test = device_.RunBandwidthTest(options_.test_timeout_ms);
  if (test.kbps > 0) {
    // For example, a measured 50000 with a cap of 12000 reports 12000; with a cap of 0 it reports
    // 50000.
    const uint64_t kbps = options_.max_bandwidth_kbps
                              ? std::min(test.kbps, options_.max_bandwidth_kbps)
                              : test.kbps;
    // Only a report the device accepted (0) is recorded, so ReportedBandwidthKBps stays 0 when
    // sending failed.
    if (device_.ReportScreenBandwidth(kbps) == 0) bandwidth_kbps_ = kbps;
  }
  using Clock = std::chrono::steady_clock;
  uint64_t bytes = stream_.BytesReceived();
  Clock::time_point since = Clock::now();
  std::unique_lock<std::mutex> lock(lock_);
  while (running_) {
    wake_.wait_for(lock, std::chrono::milliseconds(options_.period_ms), [&] { return !running_; });
    if (!running_) break;
    const uint64_t now_bytes = stream_.BytesReceived();
    const Clock::time_point now = Clock::now();
    // The 1 ms floor keeps the division below finite even if two readings of the clock coincide.
    const double seconds = std::max(1e-3, std::chrono::duration<double>(now - since).count());
    // Rounded up: a still screen sends well under a kilobyte a second, and a
    // device that received something does not report nothing.
    const auto kbps =
        static_cast<uint64_t>(std::ceil(static_cast<double>(now_bytes - bytes) / 1024.0 / seconds));
    // Each report covers only the bytes since the previous tick; for example, 1536 bytes over 1.0
    // s gives ceil(1.5) = 2.
    bytes = now_bytes;
    since = now;
    // The lock is released while sending, so Stop can take it and wake the wait without blocking
    // behind the report.
    lock.unlock();
    if (device_.ReportScreenBitrate(kbps) == 0) {
      last_bitrate_kbps_ = kbps;
      ++bitrate_reports_;
    }
    lock.lock();
  }
}

}  // namespace device
