/*
 * Hosts a skin view in GTK and wraps it in an undecorated top-level window. CBkDialogView stacks a
 * fixed layer of real widgets over a drawing area, forwards pointer events and size changes to its
 * view implementation, and receives back from it, through sinks, dirty rectangles to redraw,
 * real-widget placements and notifications. CBkDialogImpl puts that view into its window, loads a
 * layer document into it in Create, turns the window's close request into a click on item 2 and
 * keys into the view's key handling, and can run a nested loop for modal use until EndDialog.
 */
#include "receiver/ui/skin/bk_dialog_view.h"

#include "common/debug_log.h"
#include "receiver/ui/skin/bk_engine.h"

namespace {

// Every skinned top-level window shares this class name; a second start of
// the program finds the main window by it.
constexpr const char* kWindowClass = "Velaport_ClassName";

}  // namespace

// The drawing area fills the view; the real widgets lie on a fixed layer
// above it that lets the pointer through wherever there is no widget.
CBkDialogView::CBkDialogView(BkEngine& engine) : impl_(engine) {
  // The floating reference is sunk so the view owns the overlay; it stays alive after the window
  // removes it and is released in the destructor.
  overlay_ = gtk_overlay_new();
  g_object_ref_sink(overlay_);
  area_ = gtk_drawing_area_new();
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(overlay_), area_);
  fixed_ = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), fixed_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), fixed_, TRUE);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnPress), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnRelease), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(OnSize), this);
  // Changed areas are only queued; GTK later repaints them through OnDraw.
  impl_.SetDirtySink([this](const BkRect& r) {
    gtk_widget_queue_draw_area(area_, r.left, r.top, r.Width(), r.Height());
  });
  impl_.SetRealWindowSink(
      [this](int id, const BkRect& rect, bool visible) { PlaceRealWindow(id, rect, visible); });
  // Returns 0 while no handler is set, so notifications before SetNotifyHandler are harmless.
  impl_.SetNotifySink([this](const BkNotify& n) { return notify_ ? notify_(n) : 0; });
}

CBkDialogView::~CBkDialogView() {
  // Disconnected first so no signal reaches this object while the widgets are released.
  g_signal_handlers_disconnect_by_data(area_, this);
  // Drops the references taken in AddRealWindow.
  for (auto& [id, widget] : real_windows_) g_object_unref(widget);
  g_object_unref(overlay_);
}

void CBkDialogView::SetNotifyHandler(std::function<int(const BkNotify&)> handler) {
  notify_ = std::move(handler);
}

void CBkDialogView::AddRealWindow(int id, GtkWidget* widget) {
  // The extra reference keeps the widget alive until this view is destroyed, independent of the
  // fixed container.
  g_object_ref(widget);
  real_windows_[id] = widget;
  gtk_fixed_put(GTK_FIXED(fixed_), widget, 0, 0);
  // A placement reported before the widget was added is erased so PlaceRealWindow treats it as a
  // move, sizes the widget and sends the notification; with none the widget stays hidden until its
  // first placement.
  auto place = real_places_.find(id);
  if (place != real_places_.end()) {
    real_places_.erase(place->first);
    CBkWindow* item = impl_.FindItem(id);
    if (item) PlaceRealWindow(id, item->Rect(), item->IsShownChain());
  } else {
    gtk_widget_hide(widget);
  }
}

// A real window follows its element: moved (reported with notification 2)
// and shown or hidden with it.
void CBkDialogView::PlaceRealWindow(int id, const BkRect& rect, bool visible) {
  auto known = real_places_.find(id);
  // A visibility change alone is not a move: no resize and no notification.
  bool moved = known == real_places_.end() || known->second.first != rect;
  real_places_[id] = {rect, visible};
  auto it = real_windows_.find(id);
  // Without a widget yet, the place is only recorded for AddRealWindow to apply.
  if (it == real_windows_.end()) return;
  GtkWidget* widget = it->second;
  if (moved) {
    gtk_fixed_move(GTK_FIXED(fixed_), widget, rect.left, rect.top);
    // Clamped to 1 so an empty rectangle never asks for a zero size.
    gtk_widget_set_size_request(widget, std::max(1, rect.Width()), std::max(1, rect.Height()));
    BkNotify notify;
    notify.code = bknotify::kRealWndMoved;
    notify.item_id = id;
    notify.rect = rect;
    impl_.Notify(notify);
  }
  if (visible && !rect.IsEmpty()) {
    gtk_widget_show(widget);
    gtk_widget_queue_draw(widget);
  } else {
    gtk_widget_hide(widget);
  }
}

gboolean CBkDialogView::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* view = static_cast<CBkDialogView*>(self);
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return TRUE;
  // GDK's x, y, width, height become left, top, right, bottom: a clip of 10, 20, 30 x 40 is
  // painted as {10, 20, 40, 60}.
  view->last_paint_count_ =
      view->impl_.Paint(cr, {clip.x, clip.y, clip.x + clip.width, clip.y + clip.height});
  return TRUE;
}

void CBkDialogView::UpdatePointer() {
  CBkWindow* hover = impl_.Hover();
  bool hand = hover && hover->Style().hand_cursor;
  gtk_widget_set_tooltip_text(area_,
                              hover && !hover->Tip().empty() ? hover->Tip().c_str() : nullptr);
  // The cursor is only touched when the hand state flips and the area has a GDK window; until
  // realised, hand_cursor_ is left unchanged so the change is retried on a later event.
  if (hand == hand_cursor_ || !gtk_widget_get_window(area_)) return;
  hand_cursor_ = hand;
  // A null cursor gives the window its default pointer back.
  GdkCursor* cursor =
      hand ? gdk_cursor_new_from_name(gtk_widget_get_display(area_), "pointer") : nullptr;
  gdk_window_set_cursor(gtk_widget_get_window(area_), cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean CBkDialogView::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* view = static_cast<CBkDialogView*>(self);
  view->impl_.OnMouseMove(static_cast<int>(event->x), static_cast<int>(event->y));
  view->UpdatePointer();
  return TRUE;
}

gboolean CBkDialogView::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* view = static_cast<CBkDialogView*>(self);
  // A grab by our own press is not leaving.
  if (event->mode != GDK_CROSSING_NORMAL || view->impl_.Pushed()) return FALSE;
  view->impl_.OnMouseLeave();
  view->UpdatePointer();
  return FALSE;
}

gboolean CBkDialogView::OnPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* view = static_cast<CBkDialogView*>(self);
  // Only plain primary presses; double and triple clicks arrive as other event types and are
  // ignored.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  if (view->impl_.OnButtonDown(static_cast<int>(event->x), static_cast<int>(event->y)) &&
      view->drag_)
    view->drag_(event);
  return TRUE;
}

gboolean CBkDialogView::OnRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* view = static_cast<CBkDialogView*>(self);
  if (event->button != 1) return FALSE;
  view->impl_.OnButtonUp(static_cast<int>(event->x), static_cast<int>(event->y));
  return TRUE;
}

void CBkDialogView::OnSize(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* view = static_cast<CBkDialogView*>(self);
  // The view's layout follows the allocated size of the drawing area.
  view->impl_.Resize(allocation->width, allocation->height);
}

CBkDialogImpl::CBkDialogImpl(BkEngine& engine) : view_(engine) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Sunk so the window survives until the destructor, which destroys and then unreferences it.
  g_object_ref_sink(window_);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_window_set_wmclass(GTK_WINDOW(window_), kWindowClass, kWindowClass);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_container_add(GTK_CONTAINER(window_), view_.Widget());
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  view_.SetNotifyHandler([this](const BkNotify& n) { return OnBkNotify(n); });
  view_.SetDragHandler([this](GdkEventButton* event) {
    GdkWindowState state = gdk_window_get_state(gtk_widget_get_window(window_));
    // No move drag while the window is minimised or maximised.
    if (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
  });
}

CBkDialogImpl::~CBkDialogImpl() {
  if (modal_loop_) g_main_loop_quit(modal_loop_);
  // Handlers go first so delete or key events cannot reach this object during teardown.
  g_signal_handlers_disconnect_by_data(window_, this);
  // Removing the view's widget before destroying the window keeps it from being destroyed with the
  // window; the view releases it itself.
  gtk_container_remove(GTK_CONTAINER(window_), view_.Widget());
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

int CBkDialogImpl::Create(int layer_resource) {
  BkLoadReport report;
  int result = view_.Impl().LoadLayer(layer_resource, &report);
  const BkLayerInfo& layer = view_.Impl().Layer();
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, layer.title.c_str());
  gtk_window_set_resizable(window, layer.resizable);
  gtk_widget_set_size_request(view_.Widget(), std::max(1, layer.width), std::max(1, layer.height));
  gtk_window_set_default_size(window, std::max(1, layer.width), std::max(1, layer.height));
  // Example: an app window with a border appears in the taskbar; any borderless layer or non-app
  // window does not.
  gtk_window_set_skip_taskbar_hint(window, !layer.app_window || layer.no_border);
  if (layer.no_border) {
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_accept_focus(window, FALSE);
  }
  // The view's widgets are shown before OnInitDialog so the subclass works on a built view; the
  // window itself stays hidden until Show.
  gtk_widget_show_all(view_.Widget());
  OnInitDialog();
  return result;
}

int CBkDialogImpl::DoModal(int layer_resource) {
  Create(layer_resource);
  Show();
  // A nested loop on the default context keeps other events running; it ends when EndDialog quits
  // it, and end_code_ is returned.
  modal_loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(modal_loop_);
  g_main_loop_unref(modal_loop_);
  modal_loop_ = nullptr;
  Hide();
  return end_code_;
}

void CBkDialogImpl::EndDialog(int code) {
  end_code_ = code;
  // Without a running modal loop the code is only stored.
  if (modal_loop_) g_main_loop_quit(modal_loop_);
}

void CBkDialogImpl::Show() { gtk_window_present(GTK_WINDOW(window_)); }
void CBkDialogImpl::Hide() { gtk_widget_hide(window_); }

// The window's close command is a click on item 2; the owner decides.
gboolean CBkDialogImpl::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<CBkDialogImpl*>(self)->view_.Impl().ClickItem(2);
  // TRUE stops GTK's default handling, so the window is not destroyed; closing is left to item 2's
  // handler.
  return TRUE;
}

gboolean CBkDialogImpl::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* dialog = static_cast<CBkDialogImpl*>(self);
  bool escape = event->keyval == GDK_KEY_Escape;
  bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
  bool control = event->state & GDK_CONTROL_MASK;
  // Keys typed into a real widget (an entry) stay with it, Enter and Escape aside.
  return dialog->view_.Impl().OnKey(escape, enter, control) ? TRUE : FALSE;
}
