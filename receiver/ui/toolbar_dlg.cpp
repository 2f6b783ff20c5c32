#include "receiver/ui/toolbar_dlg.h"

#include <gdk/gdkx.h>

#include "common/debug_log.h"
#include "platform/screen_metrics.h"
#include "receiver/ui/resource_texts.h"

CToolbarDlg::CToolbarDlg(BkEngine& engine, std::function<void()> post_stop,
                         std::function<std::string(std::string_view key)> lookup)
    : CBkDialogImpl(engine), post_stop_(std::move(post_stop)), lookup_(std::move(lookup)) {}

void CToolbarDlg::Open() {
  if (Create(kLayout) != 0) VPLog("toolbar: layout %d did not load", kLayout);
  // Shown, not presented: the application the person works in keeps the focus.
  gtk_window_set_focus_on_map(Window(), FALSE);
  gtk_widget_show(GTK_WIDGET(Window()));
}

platform::WindowHandle CToolbarDlg::Handle() const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Window()));
  return window ? gdk_x11_window_get_xid(window) : 0;
}

// The stop button's text, then the place: x = primary width - 165, y = work
// area bottom - 65, above every other window (the layout's "noborder" makes
// it a keep-above utility window that takes no focus).
void CToolbarDlg::OnInitDialog() {
  ApplyResourceTexts(View().Impl(), kLayout, lookup_);
  platform::ScreenRect work;
  if (!platform::GetWorkArea(&work)) VPLog("toolbar: no work area, placed at the screen's top");
  const int x = platform::GetSystemMetrics(platform::kSmCxScreen) - kRightOffset;
  const int y = work.y + work.height - kBottomOffset;
  gtk_window_move(Window(), x, y);
  gtk_window_set_keep_above(Window(), TRUE);
}

int CToolbarDlg::OnBkNotify(const BkNotify& notify) {
  if (notify.code == bknotify::kClick && notify.item_id == kStopButton) {
    post_stop_();
    return 1;
  }
  return 0;
}
