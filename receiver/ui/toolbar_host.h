// Owns the annotation toolbar on the main thread, as the main window does in
// the design (it keeps at most one CToolbarDlg and a pointer to it), until
// the main window exists to take the toolbar over: the receiver session
// creates one host when it has a desktop.
//
// "kAnnotationStartNotification" and "kAnnotationStopNotification" arrive on
// whichever thread posts them (the packet-processing thread) and become
// message 2026 with wParam 1 or 0, a task on the main-thread dispatcher. The
// stop button's message 2027 is such a task too. The toolbar notifications
// are posted on the main thread, with the toolbar's window id (posted as
// const ToolbarWindowId*) as payload:
//   2026, 1: no toolbar yet: create, show, post "kVPToolbarAppearNotification";
//            otherwise nothing (-1)
//   2026, 0: post "kVPToolbarDisappearNotification", hide and destroy; without
//            a toolbar nothing (-1)
//   2027:    hide and destroy, post "kVPToolbarStopNotification" with the
//            former handle; without a toolbar nothing (-1)
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/core/notification_center.h"

class BkEngine;
class CToolbarDlg;

class ToolbarHost : public SWINotificationObserver {
 public:
  static constexpr int kShowToolbarMessage = 2026;
  static constexpr int kToolbarStopMessage = 2027;

  // Subscribes to the two annotation notifications of center. Main thread.
  ToolbarHost(BkEngine& engine, NotificationCenter& center, MainThreadDispatcher& dispatcher,
              std::function<std::string(std::string_view key)> lookup);
  // Unsubscribes and destroys the toolbar without notifications. Main thread.
  ~ToolbarHost() override;
  ToolbarHost(const ToolbarHost&) = delete;
  ToolbarHost& operator=(const ToolbarHost&) = delete;

  // Any thread.
  void OnNotification(const std::string& name, const void* payload) override;

  // Main thread: the two messages; 0, or -1 when there was nothing to do.
  int OnShowToolbar(int show);
  int OnToolbarStop();

  // Main thread: the current toolbar, null when none.
  CToolbarDlg* Toolbar() const { return toolbar_.get(); }

 private:
  // Queues a message as a task; it is dropped if the host is gone by then.
  void PostMessage(std::function<void(ToolbarHost&)> message);

  BkEngine& engine_;
  NotificationCenter& center_;
  MainThreadDispatcher& dispatcher_;
  std::function<std::string(std::string_view key)> lookup_;
  std::unique_ptr<CToolbarDlg> toolbar_;
  // Tasks hold a weak reference: a host destroyed before they run is not
  // called.
  std::shared_ptr<ToolbarHost*> self_;
};
