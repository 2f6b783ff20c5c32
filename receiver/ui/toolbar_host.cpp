#include "receiver/ui/toolbar_host.h"

#include "common/debug_log.h"
#include "platform/desktop_windows.h"
#include "receiver/ui/toolbar_dlg.h"

ToolbarHost::ToolbarHost(BkEngine& engine, NotificationCenter& center,
                         MainThreadDispatcher& dispatcher,
                         std::function<std::string(std::string_view key)> lookup)
    : engine_(engine),
      center_(center),
      dispatcher_(dispatcher),
      lookup_(std::move(lookup)),
      self_(std::make_shared<ToolbarHost*>(this)) {
  center_.Subscribe(kAnnotationStartNotification, this);
  center_.Subscribe(kAnnotationStopNotification, this);
}

ToolbarHost::~ToolbarHost() {
  center_.UnsubscribeAll(this);
  self_.reset();
  toolbar_.reset();
}

void ToolbarHost::OnNotification(const std::string& name, const void*) {
  if (name == kAnnotationStartNotification)
    PostMessage([](ToolbarHost& host) { host.OnShowToolbar(1); });
  else if (name == kAnnotationStopNotification)
    PostMessage([](ToolbarHost& host) { host.OnShowToolbar(0); });
}

void ToolbarHost::PostMessage(std::function<void(ToolbarHost&)> message) {
  std::weak_ptr<ToolbarHost*> host = self_;
  dispatcher_.Post([host, message = std::move(message)] {
    if (auto alive = host.lock()) message(**alive);
  });
}

int ToolbarHost::OnShowToolbar(int show) {
  if (show) {
    if (toolbar_) return -1;
    toolbar_ = std::make_unique<CToolbarDlg>(
        engine_, [this] { PostMessage([](ToolbarHost& host) { host.OnToolbarStop(); }); }, lookup_);
    toolbar_->Open();
    const ToolbarWindowId handle = toolbar_->Handle();
    VPLog("toolbar shown (window 0x%lx)", handle);
    center_.Post(kVPToolbarAppearNotification, &handle);
    return 0;
  }
  if (!toolbar_) return -1;
  const ToolbarWindowId handle = toolbar_->Handle();
  center_.Post(kVPToolbarDisappearNotification, &handle);
  toolbar_->Hide();
  toolbar_.reset();
  VPLog("toolbar hidden");
  return 0;
}

int ToolbarHost::OnToolbarStop() {
  if (!toolbar_) return -1;
  const ToolbarWindowId handle = toolbar_->Handle();
  toolbar_->Hide();
  toolbar_.reset();
  VPLog("toolbar's stop button pressed");
  center_.Post(kVPToolbarStopNotification, &handle);
  return 0;
}
