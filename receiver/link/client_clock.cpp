/*
 * Supplies the real clock: steady_clock seconds, and a condition-variable wait bounded by the
 * given milliseconds.
 */
#include "client_clock.h"

#include <chrono>

SystemClientClock& SystemClientClock::Instance() {
  static SystemClientClock clock;
  return clock;
}

int64_t SystemClientClock::NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClientClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                uint32_t milliseconds, const std::function<bool()>& woken) {
  // The predicate overload returns early once woken() is true after a notify, and rechecks it
  // after spurious wakeups.
  wake.wait_for(lock, std::chrono::milliseconds(milliseconds), woken);
}
