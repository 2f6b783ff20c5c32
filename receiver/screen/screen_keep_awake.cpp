/*
 * Serialises keep-awake requests on one inhibitor and logs a failed request only once.
 */
#include "screen_keep_awake.h"

#include "common/debug_log.h"

void ScreenSaverKeepAwake::Request() {
  std::lock_guard<std::mutex> lock(lock_);
  std::string error;
  if (inhibitor_.Request("Velaport", "The PC's screen is sent to a device", &error)) return;
  // reported_ is never cleared, so later failures stay silent.
  if (!reported_) VPLog("keep-awake request not made: %s", error.c_str());
  reported_ = true;
}

void ScreenSaverKeepAwake::Withdraw() {
  std::lock_guard<std::mutex> lock(lock_);
  inhibitor_.Withdraw();
}
