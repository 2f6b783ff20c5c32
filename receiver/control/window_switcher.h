// Window switching for the device's "switch_window" key, like pressing
// Alt+Tab repeatedly: each switch brings the next application window, in
// stacking order (the top one first), to the front. The candidate list is
// rebuilt on every switch; the switch index walks through it, wraps to 0 at
// its end and is reset to 0 when any client disconnects.
//
// SwitchWindow runs on the packet-processing thread; the reset arrives with
// the disconnection notification on whichever thread posts it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/desktop_windows.h"
#include "receiver/core/notification_center.h"

// The desktop's windows as the switcher needs them (platform/desktop_windows.h
// in the product, a fake in unit tests).
class SwitchableWindows {
 public:
  virtual ~SwitchableWindows() = default;
  // Candidates, top of the stacking order first.
  virtual std::vector<platform::WindowHandle> TaskSwitchWindows() = 0;
  // Restores a minimised window and brings it to the front.
  virtual bool ActivateWindow(platform::WindowHandle window) = 0;
};

class DesktopSwitchableWindows : public SwitchableWindows {
 public:
  std::vector<platform::WindowHandle> TaskSwitchWindows() override;
  bool ActivateWindow(platform::WindowHandle window) override;
};

class WindowSwitcher : public SWINotificationObserver {
 public:
  // The receiver's switcher over the desktop, subscribed to the process's
  // center.
  static WindowSwitcher& Instance();

  // Subscribes to "kClientDisconnectedNotification" on center; unsubscribes
  // when destroyed.
  WindowSwitcher(SwitchableWindows& windows, NotificationCenter& center);
  ~WindowSwitcher() override;
  WindowSwitcher(const WindowSwitcher&) = delete;
  WindowSwitcher& operator=(const WindowSwitcher&) = delete;

  // Activates the window at the switch index and moves the index on. With no
  // candidate nothing happens and the index stays. Returns 0.
  int SwitchWindow();

  void OnNotification(const std::string& name, const void* payload) override;

  int32_t SwitchIndex() const { return index_.load(); }
  // The window the last switch chose; 0 before the first.
  platform::WindowHandle LastWindow() const;

 private:
  SwitchableWindows& windows_;
  NotificationCenter& center_;
  mutable std::mutex lock_;  // guards the list and the last window
  std::vector<platform::WindowHandle> list_;
  platform::WindowHandle last_ = 0;
  std::atomic<int32_t> index_{0};
};
