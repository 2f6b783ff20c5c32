/*
 * Cycles the desktop's switchable windows one activation per call. The position persists in an
 * atomic index, so the disconnect notification can zero it without taking the lock.
 * DesktopSwitchableWindows forwards to the platform layer, and Instance wires it to the
 * process-wide center.
 */
#include "window_switcher.h"

#include "common/debug_log.h"

std::vector<platform::WindowHandle> DesktopSwitchableWindows::TaskSwitchWindows() {
  return platform::TaskSwitchWindows();
}

bool DesktopSwitchableWindows::ActivateWindow(platform::WindowHandle window) {
  return platform::ActivateWindow(window);
}

WindowSwitcher& WindowSwitcher::Instance() {
  static DesktopSwitchableWindows desktop;
  static WindowSwitcher switcher(desktop, NotificationCenter::Instance());
  return switcher;
}

WindowSwitcher::WindowSwitcher(SwitchableWindows& windows, NotificationCenter& center)
    : windows_(windows), center_(center) {
  center_.Subscribe(kClientDisconnectedNotification, this);
}

WindowSwitcher::~WindowSwitcher() { center_.UnsubscribeAll(this); }

int WindowSwitcher::SwitchWindow() {
  std::lock_guard lock(lock_);
  list_ = windows_.TaskSwitchWindows();
  if (list_.empty()) return 0;
  // Example: with 3 windows and index 2, the third window is activated and 3 is stored. The next
  // call sees 3 >= 3 and starts again at the first.
  int32_t index = index_.load();
  // The list may have shrunk since the last switch (or a reset came between).
  if (index < 0 || static_cast<size_t>(index) >= list_.size()) index = 0;
  last_ = list_[static_cast<size_t>(index)];
  // A failed activation is only logged, and the index still advances past that window.
  if (!windows_.ActivateWindow(last_))
    VPLog("window switch: window 0x%lx could not be activated", last_);
  index_.store(index + 1);
  return 0;
}

void WindowSwitcher::OnNotification(const std::string& name, const void*) {
  if (name == kClientDisconnectedNotification) index_.store(0);
}

platform::WindowHandle WindowSwitcher::LastWindow() const {
  std::lock_guard lock(lock_);
  return last_;
}
