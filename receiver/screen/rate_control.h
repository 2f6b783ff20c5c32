// The bit-rate budget of the PC-screen stream and the rules that move it.
//
// The device reports its measured bandwidth in kilobytes per second; the
// encoder's three rate settings derive from it:
//   target bit rate  = KBps x 0.6 x 8 kbit/s
//   VBV maximum rate = KBps x 0.8 x 8 kbit/s
//   VBV buffer       = KBps x 0.6 x 8 kbit
// Timestamp echoes above 120 ms are high-delay events: a new one replaces the
// newest when that one is less than 1.5 s old (whole seconds: 0 or 1), and
// events older than 30 s (whole seconds above 30) expire. More than two held
// events ask for a reduction to 0.8 of the budget, never below 256 KB/s and
// at most once a minute.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>

struct RateSettings {
  int target_kbit = 0;      // average bit rate, kbit/s
  int vbv_max_kbit = 0;     // VBV maximum rate, kbit/s
  int vbv_buffer_kbit = 0;  // VBV buffer size, kbit
};

// Budgets a device may set; larger reports are held at the top (about
// 1 Gbit/s), so that the products stay within the encoder's integer range.
inline constexpr uint32_t kMaxBandwidthKBps = 125000;
// The budget an encoder opens with while the device has reported none.
inline constexpr uint32_t kDefaultBandwidthKBps = 500;
inline constexpr uint32_t kMinReducedBandwidthKBps = 256;
inline constexpr uint32_t kHighDelayMs = 120;
inline constexpr int64_t kReductionIntervalSeconds = 60;

RateSettings RateSettingsFor(uint32_t bandwidth_kbps);

// 0.8 of the budget, truncated, but at least 256.
uint32_t ReducedBandwidth(uint32_t bandwidth_kbps);

struct DelaySample {
  uint64_t delay_ms = 0;
  uint64_t clock_ms = 0;  // process clock at arrival
};

// The high-delay events, oldest first. Touched by one thread only.
class HighDelayEvents {
 public:
  void Add(uint64_t delay_ms, uint64_t now_ms);
  size_t Count() const { return events_.size(); }
  const std::deque<DelaySample>& Events() const { return events_; }

 private:
  std::deque<DelaySample> events_;
};
