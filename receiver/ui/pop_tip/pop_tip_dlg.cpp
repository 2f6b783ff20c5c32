/*
 * Shows self-owned pop-up notices that slide up into the bottom right corner of the primary
 * monitor and delete themselves after a timed stay. Show creates a notice, registers it in a
 * process-wide set, places it one window height below its final spot and starts a slide timer;
 * OnSlideTick moves it up until it arrives, then arms the hide timer, and OnTimeUp hides and
 * deletes it. The destructor removes any pending timer and unregisters the notice, so Count and
 * CloseAll only ever see notices that still exist.
 */
#include "receiver/ui/pop_tip/pop_tip_dlg.h"

#include <algorithm>
#include <set>

namespace {

// Interval of the slide timer; the position is computed from elapsed time, so late ticks skip
// ahead instead of slowing the slide.
constexpr guint kSlideStepMs = 15;

// Function-local static so the set exists before the first notice registers, whatever the order of
// static initialisation.
std::set<CPopTipDlg*>& LiveNotices() {
  static std::set<CPopTipDlg*> notices;
  return notices;
}

}  // namespace

CPopTipDlg::CPopTipDlg(BkEngine& engine) : CBkDialogImpl(engine) {}

CPopTipDlg::~CPopTipDlg() {
  // Removing pending sources stops a tick or time-up callback from reaching a deleted notice.
  if (slide_timer_) g_source_remove(slide_timer_);
  if (hide_timer_) g_source_remove(hide_timer_);
  LiveNotices().erase(this);
}

void CPopTipDlg::FinalPlace(int* x, int* y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle geometry{0, 0, 0, 0}, work{0, 0, 0, 0};
  if (monitor) {
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
  }
  *x = geometry.x + geometry.width - kWidth;
  *y = work.y + work.height - kHeight;
}

void CPopTipDlg::Show(const std::string& text, BkEngine& engine) {
  auto* notice = new CPopTipDlg(engine);
  LiveNotices().insert(notice);
  notice->Create(kLayerResource);
  // Escaping keeps markup characters in the text from being parsed by the rich-text item.
  char* escaped = g_markup_escape_text(text.c_str(), -1);
  notice->View().Impl().SetRichText(kTextItem, escaped);
  g_free(escaped);

  GtkWindow* window = notice->Window();
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  FinalPlace(&notice->final_x_, &notice->final_y_);
  // The slide starts with the window just below its place and moves it up.
  gtk_window_move(window, notice->final_x_, notice->final_y_ + kHeight);
  gtk_widget_show(GTK_WIDGET(window));
  notice->slide_start_us_ = g_get_monotonic_time();
  notice->slide_timer_ = g_timeout_add(kSlideStepMs, &CPopTipDlg::OnSlideTick, notice);
}

gboolean CPopTipDlg::OnSlideTick(gpointer data) {
  auto* self = static_cast<CPopTipDlg*>(data);
  const gint64 elapsed_ms = (g_get_monotonic_time() - self->slide_start_us_) / 1000;
  // Example with kHeight 100 and kSlideMs 300: after 150 ms, 150 * 100 / 300 = 50, so 50 pixels
  // remain; from 300 ms on, min caps it at 100 and 0 remain.
  const int remaining =
      static_cast<int>(kHeight - std::min<gint64>(kHeight, elapsed_ms * kHeight / kSlideMs));
  gtk_window_move(self->Window(), self->final_x_, self->final_y_ + remaining);
  if (remaining > 0) return G_SOURCE_CONTINUE;
  // Cleared before returning G_SOURCE_REMOVE so the destructor does not remove a source GLib is
  // already dropping.
  self->slide_timer_ = 0;
  self->hide_timer_ = g_timeout_add(kShownMs, &CPopTipDlg::OnTimeUp, self);
  return G_SOURCE_REMOVE;
}

gboolean CPopTipDlg::OnTimeUp(gpointer data) {
  auto* self = static_cast<CPopTipDlg*>(data);
  self->hide_timer_ = 0;
  self->Hide();
  delete self;
  return G_SOURCE_REMOVE;
}

int CPopTipDlg::Count() { return static_cast<int>(LiveNotices().size()); }

void CPopTipDlg::CloseAll() {
  // Iterates over a copy because each delete erases its notice from the live set.
  const std::set<CPopTipDlg*> notices = LiveNotices();
  for (CPopTipDlg* notice : notices) delete notice;
}
