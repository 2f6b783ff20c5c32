// One layer of skinned elements, without a real window: the document
// ("layer" with header, body and footer, or a "dlg" page), its layout, its
// painting with a clip, the mouse (hover, pushed, clicks, the header as the
// drag area), the keys that act as clicks, and the item operations. The real
// view (CBkDialogView) feeds it events and paints what it marks dirty; tests
// and benchmarks drive it directly.
//
// User-interface thread only.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "receiver/ui/skin/bk_window.h"

class BkEngine;
struct BkLoadReport;

struct BkLayerInfo {
  std::string title;
  int width = 0, height = 0;
  bool app_window = false;
  bool resizable = false;
  bool no_border = false;
};

class CBkViewImpl : public BkHost {
 public:
  using NotifySink = std::function<int(const BkNotify&)>;
  using RealWindowSink = std::function<void(int id, const BkRect& rect, bool visible)>;
  using DirtySink = std::function<void(const BkRect& rect)>;

  explicit CBkViewImpl(BkEngine& engine);
  ~CBkViewImpl() override;

  // Loads a window document ("layer") by id. A document that does not parse
  // or has another root leaves the view empty; -1 then.
  int LoadLayer(int resource_id, BkLoadReport* report = nullptr);
  // Loads a window document from its text (for tests and the viewer).
  int LoadLayerText(const std::string& xml, BkLoadReport* report = nullptr);
  const BkLayerInfo& Layer() const { return layer_; }

  void SetNotifySink(NotifySink sink) { notify_sink_ = std::move(sink); }
  void SetRealWindowSink(RealWindowSink sink) { real_window_sink_ = std::move(sink); }
  void SetDirtySink(DirtySink sink) { dirty_sink_ = std::move(sink); }

  // Lays every element out inside a view of this size.
  void Resize(int width, int height);
  // Draws what intersects clip; returns how many elements were drawn.
  int Paint(cairo_t* cr, const BkRect& clip);

  // Mouse and keys in view coordinates. OnButtonDown is true when the press
  // starts moving the window (the header, outside pressable items).
  void OnMouseMove(int x, int y);
  void OnMouseLeave();
  bool OnButtonDown(int x, int y);
  void OnButtonUp(int x, int y);
  // Escape acts as a click on item 2, Enter on item 1; true when handled.
  bool OnKey(bool escape, bool enter, bool control);
  // Sends the click notification of item id (the window's close command).
  void ClickItem(int id);

  // Item operations by id, over header, body and footer; 0 or -1.
  int SetItemText(int id, const std::string& text);
  int SetRichText(int id, const std::string& markup);
  int SetItemVisible(int id, bool visible);
  int EnableItem(int id, bool enabled);
  int SelectTab(int tabctrl_id, int index);
  int SetTabTitle(int tabctrl_id, int index, const std::string& title);
  CBkWindow* FindItem(int id);

  CBkWindow* Hover() const { return hover_; }
  CBkWindow* Pushed() const { return pushed_; }
  // Called with each href instead of a notification.
  void SetOpenHref(std::function<void(const std::string&)> open) { open_href_ = std::move(open); }

  // BkHost
  BkEngine& Engine() override { return engine_; }
  void Invalidate(const BkRect& rect) override;
  int Notify(const BkNotify& notify) override;
  void PlaceRealWindow(int id, const BkRect& rect, bool visible) override;

 private:
  CBkWindow* HitTest(int x, int y);
  void SetHover(CBkWindow* item);
  void Relayout(CBkWindow* item);
  // Places header, body and footer and everything in them; draws nothing.
  void LayoutAll(int width, int height);
  void ShowRealWindows(CBkWindow& from);
  void Clear();

  BkEngine& engine_;
  BkLayerInfo layer_;
  std::unique_ptr<CBkWindow> header_, body_, footer_;
  int header_height_ = 0, footer_height_ = 0;
  int width_ = 0, height_ = 0;
  CBkWindow* hover_ = nullptr;
  CBkWindow* pushed_ = nullptr;
  NotifySink notify_sink_;
  RealWindowSink real_window_sink_;
  DirtySink dirty_sink_;
  std::function<void(const std::string&)> open_href_;
};
