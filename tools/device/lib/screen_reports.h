// What a phone sends by itself while it receives the PC's screen: first the
// bandwidth test (act 3 cmd 23), whose result it reports as its bandwidth
// (cmd 24, kilobytes per second), then once a period the rate at which the
// stream arrived over that period as its bit-rate report (cmd 8, kilobytes
// per second). The receiver sets its encoder's budget from the first and
// keeps the average of the second for the period's usage record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class DeviceEmulator;

namespace device {

class ScreenReceiver;

class ScreenReports {
 public:
  struct Options {
    uint32_t period_ms = 1000;
    // The bandwidth test gives up after this long; its result is then not reported.
    uint32_t test_timeout_ms = 5000;
    // The link's capacity, for a device that would be slower than the test
    // shows (loopback measures far more than any Wi-Fi): the reported
    // bandwidth is the measured one, at most this. 0: no limit.
    uint64_t max_bandwidth_kbps = 0;
  };

  ScreenReports(DeviceEmulator& device, const ScreenReceiver& stream, Options options);
  ScreenReports(const ScreenReports&) = delete;
  ScreenReports& operator=(const ScreenReports&) = delete;
  ~ScreenReports() { Stop(); }

  void Start();
  // Ends the reports and waits for the thread (at most the test's time-out).
  void Stop();

  // The bandwidth reported (0 before, or when the test failed).
  uint64_t ReportedBandwidthKBps() const { return bandwidth_kbps_.load(); }
  uint64_t BitrateReports() const { return bitrate_reports_.load(); }
  uint64_t LastBitrateKBps() const { return last_bitrate_kbps_.load(); }

 private:
  void Run();

  DeviceEmulator& device_;
  const ScreenReceiver& stream_;
  const Options options_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = false;
  std::thread thread_;
  std::atomic<uint64_t> bandwidth_kbps_{0}, bitrate_reports_{0}, last_bitrate_kbps_{0};
};

}  // namespace device
