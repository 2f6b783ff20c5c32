// The layout elements: a tree of windowless items inside one real view,
// each with a rectangle computed from "pos", a style, and hover, pushed and
// disabled states. The view (CBkViewImpl) owns the tree and drives layout,
// drawing and the mouse; elements reach it through BkHost.
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "receiver/ui/skin/bk_object.h"
#include "receiver/ui/skin/bk_parse.h"
#include "receiver/ui/skin/bk_style.h"

class BkEngine;
class CBkWindow;
struct BkLoadReport;

// Notifications to the owning window (sent with the view's control id 1000).
namespace bknotify {
inline constexpr int kViewControlId = 1000;
inline constexpr int kClick = 1;         // item id, class name
inline constexpr int kRealWndMoved = 2;  // realwnd id, its new rectangle
inline constexpr int kTabChanging = 5;   // tab control id, new and current index
}  // namespace bknotify

struct BkNotify {
  int code = 0;
  int item_id = 0;
  std::string class_name;
  BkRect rect;
  int new_index = 0;
  int current_index = 0;
};

// What elements need from the view that holds them.
class BkHost {
 public:
  virtual ~BkHost() = default;
  virtual BkEngine& Engine() = 0;
  // The rectangle must be drawn again.
  virtual void Invalidate(const BkRect& rect) = 0;
  // To the owner; a non-zero answer to kTabChanging cancels the change.
  virtual int Notify(const BkNotify& notify) = 0;
  // The realwnd element of id moved or was shown or hidden.
  virtual void PlaceRealWindow(int id, const BkRect& rect, bool visible) = 0;
};

struct BkPaintContext {
  cairo_t* cr = nullptr;
  BkRect clip;
  int elements_drawn = 0;  // what the paint touched, for tests and benchmarks
};

class CBkWindow : public CBkObject {
 public:
  std::string_view ElementName() const override { return "window"; }
  bool IsClass(std::string_view name) const override;
  bool SetAttribute(std::string_view name, std::string_view value, bool loading) override;

  // Loads attributes ("class" first, so the element's own override it), then
  // the content: text or children.
  void LoadElement(const tinyxml2::XMLElement& element, BkHost& host, CBkWindow* parent,
                   BkLoadReport* report);

  // Computes the rectangle from "pos" inside parent, then the children's.
  virtual void Layout(const BkRect& parent);
  // Takes rect as it is (header, body and footer are placed by the layer).
  void LayoutInto(const BkRect& rect);
  void Paint(BkPaintContext& ctx);
  // Whether hover or pushed states change what the element looks like: only
  // then does a change of state redraw it.
  virtual bool StateChangesLook() const;
  // The deepest shown element at (x, y), later siblings first.
  virtual CBkWindow* HitTest(int x, int y);
  virtual CBkWindow* FindItem(int id);
  virtual void ForEach(const std::function<void(CBkWindow&)>& visit) { visit(*this); }

  // Inner hover (links of rich text, tabs): true when something changed.
  virtual bool OnMouseMove(int, int) { return false; }
  virtual bool OnMouseLeave() { return false; }
  // A completed click inside the element; false lets the view send the
  // ordinary click notification.
  virtual bool OnClick(int, int) { return false; }
  // Buttons, image buttons and links are not a drag area of the header.
  virtual bool IsPressable() const { return false; }

  virtual void SetText(const std::string& text);
  const std::string& Text() const { return text_; }

  int Id() const { return id_; }
  const BkRect& Rect() const { return rect_; }
  const BkStyle& Style() const { return style_; }
  CBkWindow* Parent() const { return parent_; }
  bool IsShown() const { return visible_; }
  void SetShown(bool shown) { visible_ = shown; }
  bool IsEnabled() const { return !disabled_; }
  void SetEnabled(bool enabled) { disabled_ = !enabled; }
  // Shown with every ancestor; enabled with every ancestor.
  bool IsShownChain() const;
  bool IsDisabledChain() const;
  void SetHover(bool hover) { hover_ = hover; }
  void SetPushed(bool pushed) { pushed_ = pushed; }
  bool IsHover() const { return hover_; }
  bool IsPushed() const { return pushed_; }
  const std::string& Href() const { return href_; }
  const std::string& Tip() const { return tip_; }
  BkState State() const;

 protected:
  virtual void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report);
  virtual BkSize MeasureContent();
  virtual void LayoutChildren() {}
  virtual void DrawBackground(BkPaintContext& ctx);
  virtual void DrawContent(BkPaintContext&) {}
  virtual void PaintChildren(BkPaintContext&) {}
  // The text in the element's rectangle with its style, state and alignment.
  void DrawElementText(BkPaintContext& ctx, const std::string& text, BkRect rect);
  BkSize MeasureText(const std::string& text);
  uint16_t FontKey() const;
  BkColor TextColor() const;
  unsigned TextMode() const;
  BkEngine& Engine() const;

  BkHost* host_ = nullptr;
  CBkWindow* parent_ = nullptr;
  int id_ = 0;
  BkStyle style_;
  BkPos pos_;
  BkExtent width_, height_;
  BkRect rect_;
  bool visible_ = true;
  bool disabled_ = false;
  bool hover_ = false;
  bool pushed_ = false;
  int transparent_ = 0;
  std::string href_, tip_, text_;
  std::string align_, valign_;
};

class CBkContainerWnd : public CBkWindow {
 public:
  std::string_view ElementName() const override { return "container"; }
  bool IsClass(std::string_view name) const override;
  CBkWindow* HitTest(int x, int y) override;
  CBkWindow* FindItem(int id) override;
  void ForEach(const std::function<void(CBkWindow&)>& visit) override;
  const std::vector<std::unique_ptr<CBkWindow>>& Children() const { return children_; }

 protected:
  void LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) override;
  void LayoutChildren() override;
  void PaintChildren(BkPaintContext& ctx) override;
  // Children take the element's rectangle (tab pages take the frame).
  virtual BkRect ChildArea() const { return rect_; }
  std::vector<std::unique_ptr<CBkWindow>> children_;
};

// The element of an XML name, or null for a name that is not an element.
std::unique_ptr<CBkWindow> CreateBkElement(std::string_view name);
