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
  // Topmost without the window manager: an override-redirect window is
  // placed exactly, never takes the focus, is never offered by window
  // switching, and the annotation overlay (override-redirect too) can keep it
  // above itself, which a window manager's frame would not allow.
  gtk_widget_realize(GTK_WIDGET(Window()));
  gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(Window())), TRUE);
  PlaceAboveWorkArea();
}

void CToolbarDlg::Show() {
  // Shown, not presented: the application the person works in keeps the focus.
  gtk_widget_show(GTK_WIDGET(Window()));
}

platform::WindowHandle CToolbarDlg::Handle() const {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Window()));
  return window ? gdk_x11_window_get_xid(window) : 0;
}

void CToolbarDlg::OnInitDialog() { ApplyResourceTexts(View().Impl(), kLayout, lookup_); }

// x = primary screen width - 165, y = work area bottom - 65.
void CToolbarDlg::PlaceAboveWorkArea() {
  platform::ScreenRect work;
  if (!platform::GetWorkArea(&work)) VPLog("toolbar: no work area, placed at the screen's top");
  const int x = platform::GetSystemMetrics(platform::kSmCxScreen) - kRightOffset;
  const int y = work.y + work.height - kBottomOffset;
  gdk_window_move(gtk_widget_get_window(GTK_WIDGET(Window())), x, y);
  gtk_window_move(Window(), x, y);
}

int CToolbarDlg::OnBkNotify(const BkNotify& notify) {
  if (notify.code == bknotify::kClick && notify.item_id == kStopButton) {
    post_stop_();
    return 1;
  }
  return 0;
}
