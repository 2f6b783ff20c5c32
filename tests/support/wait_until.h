// The tests' one wait for something another thread or process brings about.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

// Asks the condition until it holds or `limit` has passed, and once more at
// the limit, so that a condition met just then still counts; true when it
// held. The pauses between asks grow from 1 ms to 50 ms: a quick condition
// is seen at once, and a costly one (a screen grab) does not load the
// machine. The default limit is generous because the machine is shared; only
// a failing test waits it out.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  return condition();
}
