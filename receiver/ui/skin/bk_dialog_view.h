// The real windows of the skin engine on GTK: CBkDialogView is the one child
// window per layer (a drawing area painting a CBkViewImpl, with the real
// widgets of "realwnd" elements placed over it), and CBkDialogImpl the
// borderless top-level window built from a layer document around it, run
// modally (a nested main loop until EndDialog) or modeless.
//
// GTK's thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "receiver/ui/skin/bk_view_impl.h"

class CBkDialogView {
 public:
  explicit CBkDialogView(BkEngine& engine);
  ~CBkDialogView();
  CBkDialogView(const CBkDialogView&) = delete;
  CBkDialogView& operator=(const CBkDialogView&) = delete;

  // The container to put into a window: the drawing area and the real widgets.
  GtkWidget* Widget() const { return overlay_; }
  CBkViewImpl& Impl() { return impl_; }

  // Hosts widget as the real window of the realwnd element id; it follows
  // the element's place and visibility from now on. The view keeps a reference.
  void AddRealWindow(int id, GtkWidget* widget);
  // Notifications for the owner (code, item, ...); the answer cancels a tab change.
  void SetNotifyHandler(std::function<int(const BkNotify&)> handler);
  // Called when a press in the header should move the window.
  void SetDragHandler(std::function<void(GdkEventButton*)> handler) { drag_ = std::move(handler); }

  // How many elements the last paint drew, for tests and benchmarks.
  int LastPaintCount() const { return last_paint_count_; }

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void OnSize(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  void PlaceRealWindow(int id, const BkRect& rect, bool visible);
  void UpdatePointer();

  CBkViewImpl impl_;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkWidget* area_ = nullptr;
  std::map<int, GtkWidget*> real_windows_;
  std::map<int, std::pair<BkRect, bool>> real_places_;
  std::function<int(const BkNotify&)> notify_;
  std::function<void(GdkEventButton*)> drag_;
  bool hand_cursor_ = false;
  int last_paint_count_ = 0;
};

class CBkDialogImpl {
 public:
  explicit CBkDialogImpl(BkEngine& engine);
  virtual ~CBkDialogImpl();
  CBkDialogImpl(const CBkDialogImpl&) = delete;
  CBkDialogImpl& operator=(const CBkDialogImpl&) = delete;

  // Builds the window (hidden) from a layer document; -1 when the document
  // did not load (the window is then empty, as the format says).
  int Create(int layer_resource);
  // Create, show, and run until EndDialog; returns EndDialog's code.
  int DoModal(int layer_resource);
  void EndDialog(int code);
  void Show();
  void Hide();

  GtkWindow* Window() const { return GTK_WINDOW(window_); }
  CBkDialogView& View() { return view_; }

 protected:
  // After the window is built, before it is shown.
  virtual void OnInitDialog() {}
  // Notifications of the view; non-zero cancels a tab change.
  virtual int OnBkNotify(const BkNotify&) { return 0; }

 private:
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);

  CBkDialogView view_;
  GtkWidget* window_ = nullptr;
  GMainLoop* modal_loop_ = nullptr;
  int end_code_ = 0;
};
