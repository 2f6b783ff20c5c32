// Keeping the display and the system awake while the PC's screen is sent, in
// place of a continuous execution-state request: an inhibitor of the desktop's
// screen saver (org.freedesktop.ScreenSaver Inhibit / UnInhibit on the session
// bus). The inhibitor lives as long as our bus connection or until Withdraw.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class ScreenSaverInhibitor {
 public:
  ScreenSaverInhibitor() = default;
  ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
  ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;
  ~ScreenSaverInhibitor() { Withdraw(); }

  // Asks the screen saver to stay off. False, with the reason in error, when
  // there is no session bus or no screen saver service on it. A second
  // request while one is held changes nothing. Waits at most 1 s for the bus.
  bool Request(const std::string& application, const std::string& reason, std::string* error);
  // Withdraws a held request; nothing happens when none is held.
  void Withdraw();
  bool IsHeld() const { return connection_ != nullptr; }

 private:
  void* connection_ = nullptr;  // GDBusConnection, referenced while a request is held
  uint32_t cookie_ = 0;
};

}  // namespace platform
