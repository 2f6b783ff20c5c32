/*
 * Real clocks behind the screen stream's time role, shared through one instance.
 */
#include "screen_clock.h"

#include <chrono>
#include <ctime>

namespace {

// Taken at static initialisation, so ProcessMs counts from then; the steady clock keeps it from
// going back.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

}  // namespace

SystemScreenClock& SystemScreenClock::Instance() {
  static SystemScreenClock clock;
  return clock;
}

uint64_t SystemScreenClock::ProcessMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - kProcessStart)
                                   .count());
}

int64_t SystemScreenClock::CalendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }
