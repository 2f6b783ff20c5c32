/*
 * Base behaviour for every skinned element and for containers. It covers attribute parsing into a
 * style that is copied from a named class and then overridden per element, and loading from XML.
 * It also covers placement from pos, width and height, state read from flags up the parent chain,
 * background and text drawing, hit testing, and lookup by id. CBkContainerWnd adds child trees
 * built by CreateBkElement and recurses layout, paint, hit testing, search and visits through
 * them. Subclasses change behaviour through the LoadContent, MeasureContent, LayoutChildren,
 * DrawContent and PaintChildren hooks. LoadElement sets host_, and Engine() dereferences it, so
 * nothing that needs the engine may run before loading.
 */
#include "receiver/ui/skin/bk_window.h"

#include <tinyxml2.h>

#include <charconv>

#include "receiver/ui/skin/bk_elements.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_skin.h"
#include "receiver/ui/skin/bk_text.h"

namespace {

// Reads leading decimal digits and gives 0 when there are none, with no error. For example, "12px"
// gives 12 and "abc" gives 0.
int Number(std::string_view s) {
  int value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// Used when the style names no text colour, and the next value when it names no disabled colour.
constexpr BkColor kDefaultText = 0x000000;
constexpr BkColor kDefaultDisabled = 0xA0A0A0;

}  // namespace

bool CBkWindow::IsClass(std::string_view name) const { return name == "window"; }

// Returns false for names neither the element nor its style takes, so LoadElement can report them.
bool CBkWindow::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "id") {
    id_ = Number(value);
  } else if (name == "class") {
    // The class style is copied whole over style_, replacing any style values set before it. An
    // unknown class name leaves style_ as it was.
    if (const BkStyle* style = Engine().Style(std::string(value))) style_ = *style;
  } else if (name == "pos") {
    pos_ = ParsePos(value);
  } else if (name == "width") {
    width_ = ParseExtent(value);
  } else if (name == "height") {
    height_ = ParseExtent(value);
  } else if (name == "show") {
    // Any non-zero number shows the element, and "0" or a non-number hides it.
    visible_ = Number(value) != 0;
  } else if (name == "float") {
    // Floating placement is not used by our documents.
  } else if (name == "href") {
    href_ = value;
  } else if (name == "tip") {
    tip_ = value;
  } else if (name == "valign") {
    valign_ = value;
  } else if (name == "align") {
    align_ = value;
  } else if (name == "transparent") {
    transparent_ = Number(value);
  } else {
    // The style's attributes override the class for this element alone.
    return style_.SetAttribute(name, value, loading) && name != "name";
  }
  return true;
}

BkEngine& CBkWindow::Engine() const { return host_->Engine(); }

void CBkWindow::LoadElement(const tinyxml2::XMLElement& element, BkHost& host, CBkWindow* parent,
                            BkLoadReport* report) {
  // Host and parent are set before any attribute, because "class" reaches the engine through
  // host_.
  host_ = &host;
  parent_ = parent;
  // The class is applied before all other attributes, wherever it appears, so the others override
  // it; the loop then skips it.
  if (const char* style = element.Attribute("class")) SetAttribute("class", style, true);
  for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
    if (std::string_view(a->Name()) == "class") continue;
    if (SetAttribute(a->Name(), a->Value(), true)) continue;
    if (IsIgnoredAttribute(element.Name(), a->Name())) continue;
    if (report)
      report->Add(std::string("unknown attribute \"") + a->Name() + "\" on <" + element.Name() +
                  ">");
  }
  // Children load after the element's own attributes.
  LoadContent(element, report);
}

void CBkWindow::LoadContent(const tinyxml2::XMLElement&, BkLoadReport*) {}

void CBkWindow::SetText(const std::string& text) { text_ = text; }

bool CBkWindow::IsShownChain() const {
  // An element counts as shown only if it and every ancestor are visible.
  for (const CBkWindow* w = this; w; w = w->parent_)
    if (!w->visible_) return false;
  return true;
}

bool CBkWindow::IsDisabledChain() const {
  // An element counts as disabled if it or any ancestor is disabled.
  for (const CBkWindow* w = this; w; w = w->parent_)
    if (w->disabled_) return true;
  return false;
}

BkState CBkWindow::State() const {
  // Disabled wins over pushed, and pushed wins over hover.
  if (IsDisabledChain()) return BkState::kDisabled;
  if (pushed_) return BkState::kPushed;
  if (hover_) return BkState::kHover;
  return BkState::kNormal;
}

uint16_t CBkWindow::FontKey() const {
  // The hover font applies only while hovered and when set; otherwise the font is the style's
  // font, or key 0.
  if (hover_ && style_.hover_font) return *style_.hover_font;
  return style_.font.value_or(0);
}

BkColor CBkWindow::TextColor() const {
  if (IsDisabledChain()) return style_.disabled_color.value_or(kDefaultDisabled);
  if (hover_ && style_.hover_color) return *style_.hover_color;
  return style_.text_color.value_or(kDefaultText);
}

// "align" and "valign" override the horizontal and vertical flags of the mode.
unsigned CBkWindow::TextMode() const {
  // Example: a style mode of kCenter|kVCenter with align="right" gives kRight|kVCenter. An align
  // value other than "center" or "right" clears both horizontal flags.
  unsigned mode = style_.text_mode.value_or(0);
  if (!align_.empty()) {
    mode &= ~(bktext::kCenter | bktext::kRight);
    if (align_ == "center") mode |= bktext::kCenter;
    if (align_ == "right") mode |= bktext::kRight;
  }
  if (!valign_.empty()) {
    mode &= ~(bktext::kVCenter | bktext::kBottom);
    if (valign_ == "middle") mode |= bktext::kVCenter;
    if (valign_ == "bottom") mode |= bktext::kBottom;
  }
  return mode;
}

BkSize CBkWindow::MeasureContent() { return {}; }

BkSize CBkWindow::MeasureText(const std::string& text) {
  // Empty text measures 0×0 with no margins added.
  if (text.empty()) return {};
  // The text is measured with no width and no word break, so it does not wrap.
  PangoLayout* layout =
      BkMakeTextLayout(BkMeasureContext(), text, Engine().Fonts().Get(FontKey()),
                       FontKeyFromValue(FontKey()).underline, TextMode() & ~bktext::kWordBreak, 0);
  BkSize size = BkLayoutSize(layout);
  g_object_unref(layout);
  // A margin is added on each side: text 60×14 with x_margin 4 and y_margin 2 gives 68×18.
  return {size.width + 2 * style_.x_margin, size.height + 2 * style_.y_margin};
}

void CBkWindow::Layout(const BkRect& parent) {
  // Content is measured only when width or height is sized to content; otherwise PlaceRect gets a
  // zero size.
  rect_ =
      PlaceRect(pos_, parent, width_, height_,
                width_.kind == BkExtent::Kind::kContent || height_.kind == BkExtent::Kind::kContent
                    ? MeasureContent()
                    : BkSize{});
  LayoutChildren();
}

void CBkWindow::LayoutInto(const BkRect& rect) {
  // The rect is taken as given and pos, width and height are ignored; the view places header, body
  // and footer this way.
  rect_ = rect;
  LayoutChildren();
}

bool CBkWindow::StateChangesLook() const {
  // Lets the view skip redraws for hover and push changes that do not alter how the item looks.
  if (IsPressable() || IsClass("check")) return true;
  if (style_.hover_color || style_.hover_font || style_.hover_background) return true;
  return false;
}

void CBkWindow::Paint(BkPaintContext& ctx) {
  // An invisible element skips itself and all its children. Children are tested against the clip
  // on their own, even when this rect misses it.
  if (!visible_) return;
  if (rect_.Intersects(ctx.clip)) {
    ++ctx.elements_drawn;
    DrawBackground(ctx);
    DrawContent(ctx);
  }
  PaintChildren(ctx);
}

void CBkWindow::DrawBackground(BkPaintContext& ctx) {
  // A skin that resolves wins over colours. An unknown skin name falls back to the colour fill,
  // which transparent suppresses.
  if (style_.skin) {
    if (CBkSkinBase* skin = Engine().Skin(*style_.skin)) {
      skin->Draw(ctx.cr, rect_, State());
      return;
    }
  }
  std::optional<BkColor> color =
      hover_ && style_.hover_background ? style_.hover_background : style_.background;
  if (!color || transparent_) return;
  SetSourceColor(ctx.cr, *color);
  cairo_rectangle(ctx.cr, rect_.left, rect_.top, rect_.Width(), rect_.Height());
  cairo_fill(ctx.cr);
}

void CBkWindow::DrawElementText(BkPaintContext& ctx, const std::string& text, BkRect rect) {
  // Margins shrink the text rect on each side before drawing.
  rect = {rect.left + style_.x_margin, rect.top + style_.y_margin, rect.right - style_.x_margin,
          rect.bottom - style_.y_margin};
  BkDrawText(ctx.cr, text, Engine().Fonts().Get(FontKey()), FontKeyFromValue(FontKey()).underline,
             TextColor(), TextMode(), rect);
}

CBkWindow* CBkWindow::HitTest(int x, int y) {
  if (!visible_ || !rect_.Contains(x, y)) return nullptr;
  return this;
}

// Id 0 never matches, so 0 means the item has no id.
CBkWindow* CBkWindow::FindItem(int id) { return id != 0 && id == id_ ? this : nullptr; }

bool CBkContainerWnd::IsClass(std::string_view name) const {
  return name == "container" || CBkWindow::IsClass(name);
}

void CBkContainerWnd::LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) {
  for (const tinyxml2::XMLElement* e = element.FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    // Unknown elements are reported and skipped. Every child shares the host and has this
    // container as its parent.
    std::unique_ptr<CBkWindow> child = CreateBkElement(e->Name());
    if (!child) {
      if (report) report->Add(std::string("unknown element <") + e->Name() + ">");
      continue;
    }
    child->LoadElement(*e, *host_, this, report);
    children_.push_back(std::move(child));
  }
}

void CBkContainerWnd::LayoutChildren() {
  // Children are placed inside ChildArea, which a subclass can narrow, as the tab control does for
  // its strip.
  BkRect area = ChildArea();
  for (auto& child : children_) child->Layout(area);
}

void CBkContainerWnd::PaintChildren(BkPaintContext& ctx) {
  for (auto& child : children_) child->Paint(ctx);
}

CBkWindow* CBkContainerWnd::HitTest(int x, int y) {
  if (!visible_) return nullptr;
  // The last child is tested first because it paints last, on top. The container itself answers
  // only when no child does and the point lies in its rect.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (CBkWindow* hit = (*it)->HitTest(x, y)) return hit;
  return rect_.Contains(x, y) ? this : nullptr;
}

CBkWindow* CBkContainerWnd::FindItem(int id) {
  // Search is depth first with the container itself first, and returns the first match.
  if (CBkWindow* self = CBkWindow::FindItem(id)) return self;
  for (auto& child : children_)
    if (CBkWindow* found = child->FindItem(id)) return found;
  return nullptr;
}

void CBkContainerWnd::ForEach(const std::function<void(CBkWindow&)>& visit) {
  // Visits in pre-order: the container first, then each child's subtree in order.
  visit(*this);
  for (auto& child : children_) child->ForEach(visit);
}

// Maps a document element name to a new element and returns null for unknown names, which the
// caller reports.
std::unique_ptr<CBkWindow> CreateBkElement(std::string_view name) {
  if (name == "div") return std::make_unique<CBkPanel>();
  if (name == "dlg") return std::make_unique<CBkDialog>();
  if (name == "dlgfile") return std::make_unique<CBkDialogFile>();
  if (name == "text") return std::make_unique<CBkStatic>();
  if (name == "button") return std::make_unique<CBkButton>();
  if (name == "link") return std::make_unique<CBkLink>();
  if (name == "img") return std::make_unique<CBkImageWnd>();
  if (name == "imgbtn") return std::make_unique<CBkImageBtnWnd>();
  if (name == "realwnd") return std::make_unique<CBkRealWnd>();
  if (name == "richtext") return std::make_unique<CBkRichText>();
  if (name == "tabctrl") return std::make_unique<CBkTabCtrl>();
  if (name == "tab") return std::make_unique<CBkTab>();
  if (name == "progress") return std::make_unique<CBkProgress>();
  if (name == "hr") return std::make_unique<CBkLine>();
  if (name == "check") return std::make_unique<CBkCheckBox>();
  if (name == "radio") return std::make_unique<CBkRadioBox>();
  if (name == "icon") return std::make_unique<CBkIconWnd>();
  if (name == "memimage") return std::make_unique<CBkMemoryImage>();
  if (name == "imglisth") return std::make_unique<CBkImageListHWnd>();
  return nullptr;
}
