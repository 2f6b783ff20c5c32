/*
 * Turns a reported budget into encoder rates, shrinks a budget, and keeps a rolling list of
 * high-delay events.
 */
#include "rate_control.h"

#include <algorithm>

RateSettings RateSettingsFor(uint32_t bandwidth_kbps) {
  // Clamped first: 200000 KB/s is treated as 125000, giving a 600000 kbit/s target.
  const double kbps = std::min(bandwidth_kbps, kMaxBandwidthKBps);
  RateSettings settings;
  settings.target_kbit = static_cast<int>(kbps * 0.6 * 8);
  settings.vbv_max_kbit = static_cast<int>(kbps * 0.8 * 8);
  settings.vbv_buffer_kbit = static_cast<int>(kbps * 0.6 * 8);
  return settings;
}

uint32_t ReducedBandwidth(uint32_t bandwidth_kbps) {
  const double reduced = static_cast<double>(bandwidth_kbps) * 0.8;
  // Example: 1000 gives 800; 300 gives 240, raised to 256.
  return static_cast<uint32_t>(std::max(reduced, static_cast<double>(kMinReducedBandwidthKBps)));
}

void HighDelayEvents::Add(uint64_t delay_ms, uint64_t now_ms) {
  if (delay_ms <= kHighDelayMs) return;
  // Whole seconds since the event; a clock that went back counts as 0.
  auto age_seconds = [now_ms](const DelaySample& event) {
    return now_ms > event.clock_ms ? (now_ms - event.clock_ms) / 1000 : 0;
  };
  // Integer seconds below 1.5 are 0 and 1.
  if (!events_.empty() && age_seconds(events_.back()) <= 1) events_.pop_back();
  // The newest event sits at the back; expiry then drops aged events from the front.
  events_.push_back({delay_ms, now_ms});
  while (!events_.empty() && age_seconds(events_.front()) > 30) events_.pop_front();
}
