// The main window's side of the annotation toolbar: it keeps at most one
// CToolbarDlg and answers the window's messages about it, on the main thread.
// The main window's observer turns "kAnnotationStartNotification" and
// "kAnnotationStopNotification" into message 2026 with wParam 1 or 0; the
// toolbar's stop button posts message 2027 through post_stop. The toolbar
// notifications carry the toolbar's window id (const ToolbarWindowId*):
//   2026, 1: no toolbar yet: create, show, post "kVPToolbarAppearNotification";
//            otherwise nothing (-1)
//   2026, 0: post "kVPToolbarDisappearNotification", hide and destroy; without
//            a toolbar nothing (-1)
//   2027:    hide and destroy, post "kVPToolbarStopNotification" with the
//            former id; without a toolbar nothing (-1)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "receiver/core/notification_center.h"

class BkEngine;
class CToolbarDlg;

class ToolbarHost {
 public:
  // post_stop queues message 2027 to the owner; lookup gives language texts.
  ToolbarHost(BkEngine& engine, NotificationCenter& center, std::function<void()> post_stop,
              std::function<std::string(std::string_view key)> lookup);
  // Destroys the toolbar without notifications.
  ~ToolbarHost();
  ToolbarHost(const ToolbarHost&) = delete;
  ToolbarHost& operator=(const ToolbarHost&) = delete;

  // Messages 2026 (show 1 or 0) and 2027; 0, or -1 when there was nothing to do.
  int OnShowToolbar(int show);
  int OnToolbarStop();

  // The current toolbar, null when none.
  CToolbarDlg* Toolbar() const { return toolbar_.get(); }

 private:
  BkEngine& engine_;
  NotificationCenter& center_;
  std::function<void()> post_stop_;
  std::function<std::string(std::string_view key)> lookup_;
  std::unique_ptr<CToolbarDlg> toolbar_;
};
