/*
 * Holds one loaded layer: up to three element trees (header, body, footer) built from a "layer" or
 * "dlg" document. It lays them out, paints them under a clip and routes mouse and key input to
 * their elements. Elements reach the view through BkHost. The view passes their redraw rects,
 * notifications and real-window placements on to sinks set by its owner, and does nothing with
 * them when a sink is unset. hover_ and pushed_ point into the trees, so Clear drops them together
 * with the trees. width_ and height_ outlive a reload, so a loaded view keeps its size.
 */
#include "receiver/ui/skin/bk_view_impl.h"

#include <tinyxml2.h>

#include "common/debug_log.h"
#include "receiver/ui/skin/bk_elements.h"
#include "receiver/ui/skin/bk_engine.h"

namespace {

// A page document shown on its own takes the size of the main window's page
// area.
constexpr int kPageWidth = 450;
constexpr int kPageHeight = 385;

}  // namespace

CBkViewImpl::CBkViewImpl(BkEngine& engine) : engine_(engine) {}
CBkViewImpl::~CBkViewImpl() = default;

void CBkViewImpl::Clear() {
  // The raw hover_ and pushed_ pointers are reset along with the trees they point into, so they
  // never dangle.
  header_.reset();
  body_.reset();
  footer_.reset();
  hover_ = pushed_ = nullptr;
  header_height_ = footer_height_ = 0;
  layer_ = {};
}

int CBkViewImpl::LoadLayer(int resource_id, BkLoadReport* report) {
  std::optional<std::string> text = engine_.Resources().Document(resource_id);
  // A missing document empties the view and redraws its whole area, so no old content stays on
  // screen.
  if (!text) {
    if (report) report->Add("document " + std::to_string(resource_id) + " not found");
    Clear();
    Invalidate({0, 0, width_, height_});
    return -1;
  }
  return LoadLayerText(*text, report);
}

int CBkViewImpl::LoadLayerText(const std::string& xml, BkLoadReport* report) {
  BkLoadReport local;
  // A local report lets later code call report->Add without checks; its messages are discarded
  // when the caller passes null.
  if (!report) report = &local;
  // Clearing before parsing means a document that fails to load leaves the view empty.
  Clear();
  tinyxml2::XMLDocument doc;
  const tinyxml2::XMLElement* root = nullptr;
  // On a parse error root stays null, the name is empty, and control falls to the error branch,
  // which reports ErrorStr.
  if (doc.Parse(xml.data(), xml.size()) == tinyxml2::XML_SUCCESS) root = doc.RootElement();
  std::string_view root_name = root ? root->Name() : "";
  if (root_name == "dlg") {
    // A page on its own: the body of a window of the page area's size.
    layer_.width = kPageWidth;
    layer_.height = kPageHeight;
    // A lone page becomes the body with no parent. Header and footer stay empty, so the body fills
    // the whole view.
    body_ = std::make_unique<CBkDialog>();
    body_->LoadElement(*root, *this, nullptr, report);
  } else if (root_name == "layer") {
    // The flag attributes are true only for the value 1. An unknown attribute is reported and
    // loading goes on.
    for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
      std::string_view name = a->Name();
      if (name == "title")
        layer_.title = engine_.Strings().Expand(a->Value());
      else if (name == "width")
        layer_.width = a->IntValue();
      else if (name == "height")
        layer_.height = a->IntValue();
      else if (name == "appwin")
        layer_.app_window = a->IntValue() == 1;
      else if (name == "resize")
        layer_.resizable = a->IntValue() == 1;
      else if (name == "noborder")
        layer_.no_border = a->IntValue() == 1;
      else
        report->Add("unknown attribute \"" + std::string(name) + "\" on <layer>");
    }
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e;
         e = e->NextSiblingElement()) {
      std::string_view name = e->Name();
      // Each part loads as a CBkPanel. A repeated <header>, <body> or <footer> replaces the
      // earlier one of the same name.
      std::unique_ptr<CBkWindow>* slot = name == "header"   ? &header_
                                         : name == "body"   ? &body_
                                         : name == "footer" ? &footer_
                                                            : nullptr;
      if (!slot) {
        report->Add("unknown element <" + std::string(name) + "> in <layer>");
        continue;
      }
      *slot = std::make_unique<CBkPanel>();
      (*slot)->LoadElement(*e, *this, nullptr, report);
      // A negative part height counts as 0.
      if (name == "header") header_height_ = std::max(0, e->IntAttribute("height"));
      if (name == "footer") footer_height_ = std::max(0, e->IntAttribute("height"));
    }
  } else {
    report->Add(root ? "document root <" + std::string(root_name) + "> is not a window"
                     : std::string("document does not parse: ") + doc.ErrorStr());
    Invalidate({0, 0, width_, height_});
    return -1;
  }
  // The document's size is used only while the view has no size yet, which means the first load.
  // Later loads keep the current view size.
  if (width_ == 0 && height_ == 0) {
    width_ = layer_.width;
    height_ = layer_.height;
  }
  Resize(width_, height_);
  return 0;
}

// header "0,0,-0,<height>", footer "0,-<height>,-0,-0", the body between.
void CBkViewImpl::Resize(int width, int height) {
  LayoutAll(width, height);
  Invalidate({0, 0, width, height});
}

void CBkViewImpl::LayoutAll(int width, int height) {
  // The header is capped to the view height, and the body lies between header and footer but never
  // ends above its top. Example at height 300 with header 40 and footer 30: header 0–40, footer
  // 270–300, body 40–270. At height 50 the footer is 20–50 and the body 40–40 is empty.
  width_ = width;
  height_ = height;
  if (header_) header_->LayoutInto({0, 0, width, std::min(height, header_height_)});
  if (footer_) footer_->LayoutInto({0, std::max(0, height - footer_height_), width, height});
  int top = header_ ? std::min(height, header_height_) : 0;
  int bottom = footer_ ? std::max(top, height - footer_height_) : height;
  if (body_) body_->LayoutInto({0, top, width, bottom});
}

int CBkViewImpl::Paint(cairo_t* cr, const BkRect& clip) {
  BkPaintContext ctx;
  ctx.cr = cr;
  ctx.clip = clip;
  cairo_save(cr);
  cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
  cairo_clip(cr);
  // The clip area is filled white before the parts are drawn. Parts paint header, body, footer, so
  // later parts cover earlier ones.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (auto* part : {&header_, &body_, &footer_})
    if (*part) (*part)->Paint(ctx);
  cairo_restore(cr);
  return ctx.elements_drawn;
}

CBkWindow* CBkViewImpl::HitTest(int x, int y) {
  // The order is the reverse of paint order, so the part drawn on top wins the hit.
  for (auto* part : {&footer_, &body_, &header_})
    if (*part)
      if (CBkWindow* hit = (*part)->HitTest(x, y)) return hit;
  return nullptr;
}

void CBkViewImpl::SetHover(CBkWindow* item) {
  // The old item loses hover and gets OnMouseLeave before the new one gains hover. Each is redrawn
  // only if its state changes how it looks.
  if (item == hover_) return;
  if (hover_) {
    hover_->SetHover(false);
    hover_->OnMouseLeave();
    if (hover_->StateChangesLook()) Invalidate(hover_->Rect());
  }
  hover_ = item;
  if (hover_) {
    hover_->SetHover(true);
    if (hover_->StateChangesLook()) Invalidate(hover_->Rect());
  }
}

// Disabled items ignore the mouse.
void CBkViewImpl::OnMouseMove(int x, int y) {
  CBkWindow* hit = HitTest(x, y);
  // A disabled hit counts as no hit, so it is neither hovered nor sent OnMouseMove.
  if (hit && hit->IsDisabledChain()) hit = nullptr;
  SetHover(hit);
  if (hit) hit->OnMouseMove(x, y);
}

void CBkViewImpl::OnMouseLeave() { SetHover(nullptr); }

bool CBkViewImpl::OnButtonDown(int x, int y) {
  CBkWindow* hit = HitTest(x, y);
  if (!hit || hit->IsDisabledChain()) return false;
  bool in_header = false;
  // Walks up the parent chain to find out whether the hit lies inside the header tree.
  for (CBkWindow* w = hit; w; w = w->Parent())
    if (w == header_.get()) in_header = true;
  // A press in the header outside a pressable item starts a window drag, returns true and pushes
  // nothing. A miss or a disabled hit returns false without pushing anything.
  if (in_header && !hit->IsPressable()) return true;
  pushed_ = hit;
  hit->SetPushed(true);
  if (hit->StateChangesLook()) Invalidate(hit->Rect());
  return false;
}

void CBkViewImpl::OnButtonUp(int x, int y) {
  CBkWindow* pushed = pushed_;
  if (!pushed) return;
  // pushed_ is cleared first, so a release always ends the press, even when it lands outside the
  // item and no click results.
  pushed_ = nullptr;
  pushed->SetPushed(false);
  if (pushed->StateChangesLook()) Invalidate(pushed->Rect());
  if (HitTest(x, y) != pushed) return;
  // Handling order: the element's own OnClick comes first, then an href, then a kClick
  // notification. A tab control may have shown or hidden pages, so real windows beneath it are
  // placed again. An href with no open handler is dropped and sends no notification, and items
  // with id 0 send nothing.
  if (pushed->OnClick(x, y)) {
    if (pushed->IsClass("tabctrl")) ShowRealWindows(*pushed);  // pages came or went
    return;
  }
  if (!pushed->Href().empty()) {
    if (open_href_) open_href_(pushed->Href());
    return;
  }
  if (pushed->Id() == 0) return;
  BkNotify notify;
  notify.code = bknotify::kClick;
  notify.item_id = pushed->Id();
  notify.class_name = std::string(pushed->ElementName());
  Notify(notify);
}

bool CBkViewImpl::OnKey(bool escape, bool enter, bool control) {
  // Escape is checked first, so Escape with Enter clicks item 2. Escape with Control is not
  // handled, while Enter is handled whatever the Control state.
  if (escape && !control) {
    ClickItem(2);
    return true;
  }
  if (enter) {
    ClickItem(1);
    return true;
  }
  return false;
}

void CBkViewImpl::ClickItem(int id) {
  BkNotify notify;
  notify.code = bknotify::kClick;
  notify.item_id = id;
  // The notification is sent even when no item has this id; class_name then stays empty.
  if (CBkWindow* item = FindItem(id)) notify.class_name = std::string(item->ElementName());
  Notify(notify);
}

CBkWindow* CBkViewImpl::FindItem(int id) {
  // Returns the first match, searching header, then body, then footer.
  for (auto* part : {&header_, &body_, &footer_})
    if (*part)
      if (CBkWindow* found = (*part)->FindItem(id)) return found;
  return nullptr;
}

// A text may change an item's measured size: everything is laid out again
// (a few dozen items; no place depends on a sibling's size), and only the
// item's old and new places are redrawn.
void CBkViewImpl::Relayout(CBkWindow* item) {
  BkRect before = item->Rect();
  LayoutAll(width_, height_);
  // The union covers both the old and the new place. Example: old {10,10,50,30} and new
  // {10,10,80,30} give {10,10,80,30}. An empty rect on either side leaves the other.
  Invalidate(before.Union(item->Rect()));
}

int CBkViewImpl::SetItemText(int id, const std::string& text) {
  CBkWindow* item = FindItem(id);
  if (!item) return -1;
  item->SetText(text);
  Relayout(item);
  return 0;
}

int CBkViewImpl::SetRichText(int id, const std::string& markup) {
  CBkWindow* item = FindItem(id);
  // Returns -1 for an unknown id or an item that is not rich text. The item is not laid out again,
  // and only its current rect is redrawn.
  if (!item || !item->IsClass("richtext")) return -1;
  item->SetText(markup);
  Invalidate(item->Rect());
  return 0;
}

void CBkViewImpl::ShowRealWindows(CBkWindow& from) {
  // Visits the given element and everything under it. Each realwnd gets its rect and whether it
  // and every ancestor are shown.
  from.ForEach([this](CBkWindow& w) {
    if (w.IsClass("realwnd")) PlaceRealWindow(w.Id(), w.Rect(), w.IsShownChain());
  });
}

int CBkViewImpl::SetItemVisible(int id, bool visible) {
  CBkWindow* item = FindItem(id);
  if (!item) return -1;
  item->SetShown(visible);
  // Hiding an ancestor of the hovered item clears hover, so a hidden item keeps no hover state.
  if (!visible && hover_ && !hover_->IsShownChain()) SetHover(nullptr);
  Invalidate(item->Rect());
  // Real windows under the item follow its new visibility.
  ShowRealWindows(*item);
  return 0;
}

int CBkViewImpl::EnableItem(int id, bool enabled) {
  CBkWindow* item = FindItem(id);
  if (!item) return -1;
  // Enabling or disabling neither lays out again nor changes hover.
  item->SetEnabled(enabled);
  Invalidate(item->Rect());
  return 0;
}

int CBkViewImpl::SelectTab(int tabctrl_id, int index) {
  // The dynamic_cast makes any id that is not a tab control return -1.
  auto* tabs = dynamic_cast<CBkTabCtrl*>(FindItem(tabctrl_id));
  if (!tabs) return -1;
  int result = tabs->SelectTab(index);
  // Real windows are placed again even when the host vetoed the change.
  ShowRealWindows(*tabs);
  return result;
}

int CBkViewImpl::SetTabTitle(int tabctrl_id, int index, const std::string& title) {
  auto* tabs = dynamic_cast<CBkTabCtrl*>(FindItem(tabctrl_id));
  return tabs ? tabs->SetTabTitle(index, title) : -1;
}

void CBkViewImpl::Invalidate(const BkRect& rect) {
  // Empty rects never reach the sink.
  if (dirty_sink_ && !rect.IsEmpty()) dirty_sink_(rect);
}

// Without a sink the result is 0, which SelectTab takes as no veto.
int CBkViewImpl::Notify(const BkNotify& notify) { return notify_sink_ ? notify_sink_(notify) : 0; }

void CBkViewImpl::PlaceRealWindow(int id, const BkRect& rect, bool visible) {
  if (real_window_sink_) real_window_sink_(id, rect, visible);
}
