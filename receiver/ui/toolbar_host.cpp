#include "receiver/ui/toolbar_host.h"

#include "common/debug_log.h"
#include "receiver/ui/toolbar_dlg.h"

ToolbarHost::ToolbarHost(BkEngine& engine, NotificationCenter& center,
                         std::function<void()> post_stop,
                         std::function<std::string(std::string_view key)> lookup)
    : engine_(engine),
      center_(center),
      post_stop_(std::move(post_stop)),
      lookup_(std::move(lookup)) {}

ToolbarHost::~ToolbarHost() = default;

int ToolbarHost::OnShowToolbar(int show) {
  if (show) {
    if (toolbar_) return -1;
    toolbar_ = std::make_unique<CToolbarDlg>(engine_, post_stop_, lookup_);
    toolbar_->Open();
    const ToolbarWindowId handle = toolbar_->Handle();
    // Announced before it maps: the overlay, which raises itself over every
    // newly mapped window it does not know, must already know this one, or
    // for a moment the stop button shows but the overlay takes its clicks.
    center_.Post(kVPToolbarAppearNotification, &handle);
    toolbar_->Show();
    VPLog("toolbar shown (window 0x%lx)", handle);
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
