/*
 * Implements, for each skin element class, its own attributes, its content loading, its natural
 * size and its cairo drawing into rect_. Each SetAttribute takes its own names and returns true,
 * and hands any other name to its base class, so attributes pile up along the class chain.
 * LoadContent mostly stores the element's text after string expansion by the engine; a dlgfile
 * element instead loads another document as its child. Skins and fonts are looked up by name or
 * key in the engine at every paint. The check and radio click handlers change state and return
 * false, so the owner is still told of the click.
 */
#include "receiver/ui/skin/bk_elements.h"

#include <tinyxml2.h>

#include "receiver/ui/skin/bk_document.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_parse.h"
#include "receiver/ui/skin/bk_skin.h"
#include "receiver/ui/skin/bk_text.h"

namespace {

// The element's text with the "%str N%" markers replaced.
std::string ElementText(BkEngine& engine, const tinyxml2::XMLElement& element) {
  // GetText gives null for an element without text, so such an element gets the expansion of an
  // empty string.
  return engine.Strings().Expand(element.GetText() ? element.GetText() : "");
}

// Side of the check square in pixels; measuring, drawing and the text offset all use it, so the
// box and the text stay aligned.
constexpr int kCheckBoxSize = 13;

}  // namespace

bool CBkDialogFile::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "src") {
    // Only the number is stored here; the page itself is loaded later, in LoadContent.
    src_ = LeadingNumber(value);
    return true;
  }
  return CBkDialog::SetAttribute(name, value, loading);
}

void CBkDialogFile::LoadContent(const tinyxml2::XMLElement&, BkLoadReport* report) {
  // LoadDocument has already reported a missing or unparsable page; the element then stays without
  // children.
  std::unique_ptr<BkDocument> page = Engine().LoadDocument(src_, report);
  if (!page) return;
  // Only a page whose root is <dlg> is accepted; any other root is reported and nothing is added.
  if (std::string_view(page->Root()->Name()) != "dlg") {
    if (report) report->Add("page " + std::to_string(src_) + " has no <dlg> root");
    return;
  }
  // The page root is loaded with this element as its parent and the same host, so realwnd elements
  // and notifications inside the page reach the same view.
  auto root = std::make_unique<CBkDialog>();
  root->LoadElement(*page->Root(), *host_, this, report);
  children_.push_back(std::move(root));
}

bool CBkTab::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "title") {
    // Titles are expanded like element text, so "%str5%" becomes string 5.
    title_ = Engine().Strings().Expand(std::string(value));
  } else if (name == "hide") {
    // Any non-zero leading number hides the tab.
    hide_ = LeadingNumber(value) != 0;
  } else {
    return CBkDialog::SetAttribute(name, value, loading);
  }
  return true;
}

void CBkStatic::LoadContent(const tinyxml2::XMLElement& element, BkLoadReport*) {
  text_ = ElementText(Engine(), element);
}

BkSize CBkStatic::MeasureContent() { return MeasureText(text_); }

void CBkStatic::DrawContent(BkPaintContext& ctx) { DrawElementText(ctx, text_, rect_); }

// Links show as links whatever their class says: underlined, with the hover
// colour under the mouse.
void CBkLink::DrawContent(BkPaintContext& ctx) {
  BkRect r = rect_;
  // Without style colours, the link is drawn in 0x3064A5, or in 0xFF0000 while the mouse is over
  // it.
  BkColor color =
      hover_ ? style_.hover_color.value_or(0xFF0000) : style_.text_color.value_or(0x3064A5);
  BkDrawText(ctx.cr, text_, Engine().Fonts().Get(FontKey()), true, color, TextMode(), r);
}

bool CBkImageWnd::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "skin") {
    skin_ = value;
  } else if (name == "sub") {
    sub_ = LeadingNumber(value);
  } else {
    return CBkWindow::SetAttribute(name, value, loading);
  }
  return true;
}

CBkSkinBase* CBkImageWnd::ImageSkin() const { return Engine().Skin(skin_); }

// sub is clamped before the cast: "sub=7" draws state 3, and a negative sub draws state 0.
BkState CBkImageWnd::ImageState() const { return static_cast<BkState>(std::clamp(sub_, 0, 3)); }

BkSize CBkImageWnd::MeasureContent() {
  CBkSkinBase* skin = ImageSkin();
  // With no skin registered under the "skin" name, the natural size is an empty BkSize.
  return skin ? skin->StateSize() : BkSize{};
}

void CBkImageWnd::LoadContent(const tinyxml2::XMLElement& element, BkLoadReport*) {
  text_ = ElementText(Engine(), element);
}

void CBkImageWnd::DrawContent(BkPaintContext& ctx) {
  // The caption is drawn after the image so that it lies on top; it is white unless the style sets
  // a text colour.
  if (CBkSkinBase* skin = ImageSkin()) skin->Draw(ctx.cr, rect_, ImageState());
  if (text_.empty()) return;
  BkDrawText(ctx.cr, text_, Engine().Fonts().Get(FontKey()), false,
             style_.text_color.value_or(0xFFFFFF),
             bktext::kCenter | bktext::kVCenter | bktext::kSingleLine, rect_);
}

void CBkRealWnd::Layout(const BkRect& parent) {
  // The base layout runs first so that rect_ is current; the host then moves the real widget
  // there, with IsShownChain's answer as its visibility.
  CBkWindow::Layout(parent);
  host_->PlaceRealWindow(id_, rect_, IsShownChain());
}

bool CBkProgress::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "bgskin")
    bg_skin_ = value;
  else if (name == "posskin")
    pos_skin_ = value;
  else if (name == "value")
    value_ = std::clamp(LeadingNumber(value), 0, 100);
  else if (name == "showpercent")
    show_percent_ = LeadingNumber(value) != 0;
  else
    return CBkWindow::SetAttribute(name, value, loading);
  return true;
}

void CBkProgress::DrawContent(BkPaintContext& ctx) {
  if (CBkSkinBase* bg = Engine().Skin(bg_skin_)) bg->Draw(ctx.cr, rect_, BkState::kNormal);
  BkRect done = rect_;
  // Multiplying before dividing keeps the precision: a 200-pixel bar at 35 ends at left + 70, and
  // a 201-pixel bar at 33 ends at left + 66.
  done.right = rect_.left + rect_.Width() * value_ / 100;
  if (CBkSkinBase* pos = Engine().Skin(pos_skin_)) {
    pos->Draw(ctx.cr, done, BkState::kNormal);
  } else {
    // With no "posskin" skin, the done part is filled plainly in the text colour.
    SetSourceColor(ctx.cr, TextColor());
    cairo_rectangle(ctx.cr, done.left, done.top, done.Width(), done.Height());
    cairo_fill(ctx.cr);
  }
  if (show_percent_)
    BkDrawText(ctx.cr, std::to_string(value_) + "%", Engine().Fonts().Get(FontKey()), false,
               TextColor(), bktext::kCenter | bktext::kVCenter | bktext::kSingleLine, rect_);
}

bool CBkLine::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "size")
    size_ = std::max(1, LeadingNumber(value));
  else if (name == "style")
    line_style_ = value;
  else
    return CBkWindow::SetAttribute(name, value, loading);
  return true;
}

void CBkLine::DrawContent(BkPaintContext& ctx) {
  // Dash patterns in pixels, alternating on and off; any other style, the default "solid"
  // included, leaves the dash unset and the line solid.
  const double dash[] = {6, 3}, dashdot[] = {6, 3, 1, 3}, dashdotdot[] = {6, 3, 1, 3, 1, 3};
  if (line_style_ == "dash")
    cairo_set_dash(ctx.cr, dash, 2, 0);
  else if (line_style_ == "dashdot")
    cairo_set_dash(ctx.cr, dashdot, 4, 0);
  else if (line_style_ == "dashdotdot")
    cairo_set_dash(ctx.cr, dashdotdot, 6, 0);
  SetSourceColor(ctx.cr, TextColor());
  cairo_set_line_width(ctx.cr, size_);
  // The stroke is centred within its own thickness below rect_.top: size 4 with top 10 gives y 12,
  // so the stroke covers 10 to 14.
  double y = rect_.top + size_ / 2.0;
  cairo_move_to(ctx.cr, rect_.left, y);
  cairo_line_to(ctx.cr, rect_.right, y);
  cairo_stroke(ctx.cr);
  // The dash is reset so that later drawing on the same context is solid.
  cairo_set_dash(ctx.cr, nullptr, 0, 0);
}

bool CBkCheckBox::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "check") {
    checked_ = LeadingNumber(value) != 0;
    return true;
  }
  return CBkStatic::SetAttribute(name, value, loading);
}

bool CBkCheckBox::OnClick(int, int) {
  checked_ = !checked_;
  return false;  // the owner still hears of the click
}

BkSize CBkCheckBox::MeasureContent() {
  BkSize text = MeasureText(text_);
  // Box, then a 4-pixel gap, then the text; 20x10 text gives 37x13.
  return {text.width + kCheckBoxSize + 4, std::max(text.height, kCheckBoxSize)};
}

void CBkCheckBox::DrawContent(BkPaintContext& ctx) {
  // The box is centred vertically in rect_.
  double top = rect_.top + (rect_.Height() - kCheckBoxSize) / 2.0;
  SetSourceColor(ctx.cr, 0xFFFFFF);
  // The half-pixel offset puts the 1-pixel border on whole pixels so that it stays sharp;
  // fill_preserve keeps the path for the stroke that follows.
  cairo_rectangle(ctx.cr, rect_.left + 0.5, top + 0.5, kCheckBoxSize - 1, kCheckBoxSize - 1);
  cairo_fill_preserve(ctx.cr);
  SetSourceColor(ctx.cr, hover_ ? 0x3064A5 : 0x707070);
  cairo_set_line_width(ctx.cr, 1);
  cairo_stroke(ctx.cr);
  if (checked_) {
    SetSourceColor(ctx.cr, 0x202020);
    cairo_set_line_width(ctx.cr, 2);
    // The check mark is drawn in coordinates relative to the box's corner.
    cairo_move_to(ctx.cr, rect_.left + 3, top + 6.5);
    cairo_line_to(ctx.cr, rect_.left + 5.5, top + 9.5);
    cairo_line_to(ctx.cr, rect_.left + 10, top + 3.5);
    cairo_stroke(ctx.cr);
  }
  BkRect text = rect_;
  // The text starts after the box and the gap, the same offset MeasureContent counts.
  text.left += kCheckBoxSize + 4;
  DrawElementText(ctx, text_, text);
}

bool CBkRadioBox::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "group") {
    group_ = value;
    return true;
  }
  return CBkCheckBox::SetAttribute(name, value, loading);
}

// Checks this box and clears the others of its group under the same parent.
bool CBkRadioBox::OnClick(int, int) {
  // Only siblings under a container parent are cleared, so radios of the same group under other
  // parents stay as they are; the whole container is invalidated so the cleared ones repaint.
  if (auto* container = dynamic_cast<CBkContainerWnd*>(parent_)) {
    for (const auto& sibling : container->Children()) {
      auto* radio = dynamic_cast<CBkRadioBox*>(sibling.get());
      if (radio && radio != this && radio->group_ == group_) radio->checked_ = false;
    }
    if (host_) host_->Invalidate(container->Rect());
  }
  // Unlike a check box, clicking a radio box that is already checked leaves it checked.
  checked_ = true;
  return false;
}

bool CBkIconWnd::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  // The attribute is accepted and dropped, so it never reaches CBkWindow::SetAttribute.
  if (name == "size") return true;
  return CBkWindow::SetAttribute(name, value, loading);
}

bool CBkMemoryImage::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "mempointer") return true;
  return CBkWindow::SetAttribute(name, value, loading);
}

bool CBkImageListHWnd::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  // Splits on commas and passes each item with its 0-based index; empty items are kept, so "a,,b"
  // gives 0:"a", 1:"", 2:"b", and an empty value gives one empty item at 0.
  auto list = [](std::string_view text, auto add) {
    int index = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      std::string_view item =
          text.substr(start, comma == std::string_view::npos ? comma : comma - start);
      add(index++, item);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  };
  if (name == "imagecount") {
    // Clamped to 0..64; only indices below the count are drawn.
    count_ = std::clamp(LeadingNumber(value), 0, 64);
  } else if (name == "skinlist") {
    list(value, [this](int i, std::string_view item) { skins_[i] = item; });
  } else if (name == "sublist") {
    list(value, [this](int i, std::string_view item) { subs_[i] = LeadingNumber(item); });
  } else if (name.size() > 4 && name.substr(0, 4) == "skin" &&
             name.find_first_not_of("0123456789", 4) == std::string_view::npos) {
    skins_[LeadingNumber(name.substr(4))] = value;
  } else if (name.size() > 3 && name.substr(0, 3) == "sub" &&
             name.find_first_not_of("0123456789", 3) == std::string_view::npos) {
    subs_[LeadingNumber(name.substr(3))] = LeadingNumber(value);
  } else {
    return CBkWindow::SetAttribute(name, value, loading);
  }
  return true;
}

void CBkImageListHWnd::DrawContent(BkPaintContext& ctx) {
  // Images go left to right from rect_.left, each at its skin's state size, separated by the
  // style's spacing; an index without a skin takes no room.
  int x = rect_.left;
  for (int i = 0; i < count_; ++i) {
    auto skin_name = skins_.find(i);
    CBkSkinBase* skin = skin_name == skins_.end() ? nullptr : Engine().Skin(skin_name->second);
    if (!skin) continue;
    BkSize size = skin->StateSize();
    skin->Draw(ctx.cr, {x, rect_.top, x + size.width, rect_.top + size.height},
               static_cast<BkState>(std::clamp(subs_[i], 0, 3)));
    x += size.width + style_.spacing;
  }
}
