/*
 * A tab control that reads its own attributes and loads only <tab> children as its pages. It lays
 * out a strip of tab buttons along the top or left edge and draws each button with skins and its
 * title. It shows the page of the selected tab and changes that page on a click or a call. The
 * pages sit in children_ in document order, and cursel_ picks the one that is shown, painted and
 * hit-tested. hover_tab_ tracks the strip button under the mouse. Every change of selection goes
 * through SelectTab, which asks the host first and only then updates page visibility and redraws.
 */
#include <tinyxml2.h>

#include "receiver/ui/skin/bk_elements.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_parse.h"
#include "receiver/ui/skin/bk_skin.h"
#include "receiver/ui/skin/bk_text.h"

// Names not taken here go on to CBkContainerWnd::SetAttribute, and true means some level took the
// name. "tabalign" gives the left strip only for exactly "left"; any other value gives the top
// strip.
bool CBkTabCtrl::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "cursel")
    cursel_ = std::max(0, LeadingNumber(value));
  else if (name == "tabwidth")
    tab_width_ = LeadingNumber(value);
  else if (name == "tabheight")
    tab_height_ = LeadingNumber(value);
  else if (name == "tabpos")
    tab_pos_ = LeadingNumber(value);
  else if (name == "tabspacing")
    tab_spacing_ = LeadingNumber(value);
  else if (name == "tabskin")
    tab_skin_ = value;
  else if (name == "frameskin")
    frame_skin_ = value;
  else if (name == "iconskin")
    icon_skin_ = value;
  else if (name == "splitterskin")
    splitter_skin_ = value;
  else if (name == "framepos")
    frame_pos_ = LeadingNumber(value);
  else if (name == "icon-x")
    icon_x_ = LeadingNumber(value);
  else if (name == "icon-y")
    icon_y_ = LeadingNumber(value);
  else if (name == "text-x")
    text_x_ = LeadingNumber(value);
  else if (name == "text-y")
    text_y_ = LeadingNumber(value);
  else if (name == "tabalign")
    left_ = value == "left";
  else
    return CBkContainerWnd::SetAttribute(name, value, loading);
  return true;
}

void CBkTabCtrl::LoadContent(const tinyxml2::XMLElement& element, BkLoadReport* report) {
  for (const tinyxml2::XMLElement* e = element.FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    // Any child that is not <tab> is reported and skipped, so only CBkTab objects are pushed into
    // children_, which the static_cast in TabOf depends on.
    if (std::string_view(e->Name()) != "tab") {
      if (report) report->Add(std::string("unknown element <") + e->Name() + "> in <tabctrl>");
      continue;
    }
    auto tab = std::make_unique<CBkTab>();
    tab->LoadElement(*e, *host_, this, report);
    children_.push_back(std::move(tab));
  }
  // The page count is known only now, so an out-of-range cursel (for example cursel="5" with three
  // tabs) falls back to 0. With no tabs it stays 0 and TabOf(0) returns null.
  if (cursel_ >= TabCount()) cursel_ = 0;
}

CBkTab* CBkTabCtrl::TabOf(int index) const {
  // Null for any index outside [0, TabCount()), including the -1 that TabAt returns for a miss, so
  // callers must check the result.
  if (index < 0 || index >= TabCount()) return nullptr;
  return static_cast<CBkTab*>(children_[static_cast<size_t>(index)].get());
}

// Hidden tabs take no place in the strip.
BkRect CBkTabCtrl::TabRect(int index) const {
  CBkTab* tab = TabOf(index);
  if (!tab || tab->IsHidden()) return {};
  // The slot counts only the visible tabs before this one. Example for a top strip with tab_pos
  // 10, width 80, spacing 4 and tab 1 hidden: tab 2 gets slot 1, so left = rect.left + 10 + 84 and
  // right = that + 80. A hidden or invalid tab gets an empty rect, which TabAt never matches and
  // DrawContent skips.
  int slot = 0;
  for (int i = 0; i < index; ++i)
    if (!TabOf(i)->IsHidden()) ++slot;
  if (left_) {
    int top = rect_.top + tab_pos_ + slot * (tab_height_ + tab_spacing_);
    return {rect_.left, top, rect_.left + tab_width_, top + tab_height_};
  }
  int left = rect_.left + tab_pos_ + slot * (tab_width_ + tab_spacing_);
  return {left, rect_.top, left + tab_width_, rect_.top + tab_height_};
}

BkRect CBkTabCtrl::ChildArea() const {
  // Pages sit beside or below the strip, offset by frame_pos_. For example, tab_height 30 and
  // frame_pos 2 start the page area at rect.top + 32. The frame skin is drawn in this same area.
  if (left_) return {rect_.left + tab_width_ + frame_pos_, rect_.top, rect_.right, rect_.bottom};
  return {rect_.left, rect_.top + tab_height_ + frame_pos_, rect_.right, rect_.bottom};
}

void CBkTabCtrl::LayoutChildren() {
  // The base places every page in ChildArea. Only the selected page is then marked shown, so the
  // other pages stay hidden whatever they were before.
  CBkContainerWnd::LayoutChildren();
  for (int i = 0; i < TabCount(); ++i) TabOf(i)->SetShown(i == cursel_);
}

int CBkTabCtrl::TabAt(int x, int y) const {
  // Returns the first tab whose strip rect holds the point, or -1. Hidden tabs have empty rects,
  // so they never match.
  for (int i = 0; i < TabCount(); ++i)
    if (TabRect(i).Contains(x, y)) return i;
  return -1;
}

void CBkTabCtrl::DrawContent(BkPaintContext& ctx) {
  CBkSkinBase* tab_skin = Engine().Skin(tab_skin_);
  CBkSkinBase* splitter = Engine().Skin(splitter_skin_);
  // The frame is drawn first, under the page area. Then each visible tab gets, in order, its
  // button skin, the splitter after it, and its title.
  if (CBkSkinBase* frame = Engine().Skin(frame_skin_))
    frame->Draw(ctx.cr, ChildArea(), BkState::kNormal);
  for (int i = 0; i < TabCount(); ++i) {
    BkRect r = TabRect(i);
    if (r.IsEmpty()) continue;
    // The selected tab shows as pushed even while the mouse is over it, so hover only marks
    // unselected tabs.
    BkState state = i == cursel_      ? BkState::kPushed
                    : i == hover_tab_ ? BkState::kHover
                                      : BkState::kNormal;
    if (tab_skin) tab_skin->Draw(ctx.cr, r, state);
    // The splitter uses its own state size and is placed at the tab's bottom-left corner in a left
    // strip, or at its top-right corner in a top strip.
    if (splitter && i + 1 < TabCount()) {
      BkSize size = splitter->StateSize();
      BkRect line = left_ ? BkRect{r.left, r.bottom, r.left + size.width, r.bottom + size.height}
                          : BkRect{r.right, r.top, r.right + size.width, r.top + size.height};
      splitter->Draw(ctx.cr, line, BkState::kNormal);
    }
    BkRect text = r;
    unsigned mode = bktext::kSingleLine | bktext::kVCenter | bktext::kCenter;
    // A text-x or text-y of zero or more gives a fixed offset from the tab's edge and drops
    // centring on that axis. A negative value keeps the title centred on that axis.
    if (text_x_ >= 0) {
      text.left += text_x_;
      mode &= ~bktext::kCenter;
    }
    if (text_y_ >= 0) {
      text.top += text_y_;
      mode &= ~bktext::kVCenter;
    }
    BkDrawText(ctx.cr, TabOf(i)->Title(), Engine().Fonts().Get(FontKey()), false, TextColor(), mode,
               text);
  }
}

void CBkTabCtrl::PaintChildren(BkPaintContext& ctx) {
  // Only the selected page paints, so pages that are not selected are never drawn.
  if (CBkTab* tab = TabOf(cursel_)) tab->Paint(ctx);
}

// The strip answers for itself (its tabs are not elements); the page of the
// selected tab answers for its own children.
CBkWindow* CBkTabCtrl::HitTest(int x, int y) {
  if (!visible_) return nullptr;
  // The strip is tested first, so a press on a tab button goes to the control even where a page
  // element overlaps it. After that the selected page is tested, and finally the control's own
  // rect.
  if (TabAt(x, y) >= 0) return this;
  if (CBkTab* tab = TabOf(cursel_))
    if (CBkWindow* hit = tab->HitTest(x, y)) return hit;
  return rect_.Contains(x, y) ? this : nullptr;
}

bool CBkTabCtrl::OnMouseMove(int x, int y) {
  int tab = TabAt(x, y);
  // Returns true only when the hovered tab changes. The old and new tab rects are both redrawn,
  // and -1 means the mouse is over no tab.
  if (tab == hover_tab_) return false;
  if (hover_tab_ >= 0) host_->Invalidate(TabRect(hover_tab_));
  if (tab >= 0) host_->Invalidate(TabRect(tab));
  hover_tab_ = tab;
  return true;
}

bool CBkTabCtrl::OnMouseLeave() {
  if (hover_tab_ < 0) return false;
  host_->Invalidate(TabRect(hover_tab_));
  hover_tab_ = -1;
  return true;
}

bool CBkTabCtrl::OnClick(int x, int y) {
  int tab = TabAt(x, y);
  // A click on the tab that is already selected, or one that the host vetoes, still returns true,
  // so the click counts as handled.
  if (tab < 0) return false;
  if (tab != cursel_) SelectTab(tab);
  return true;
}

int CBkTabCtrl::SelectTab(int index) {
  // Returns -1 for a bad index or when the host's Notify returns non-zero (a veto), and 0
  // otherwise. Nothing changes before the notification, and selecting the current index still
  // sends it.
  if (index < 0 || index >= TabCount()) return -1;
  BkNotify notify;
  notify.code = bknotify::kTabChanging;
  notify.item_id = id_;
  notify.class_name = std::string(ElementName());
  notify.new_index = index;
  notify.current_index = cursel_;
  if (host_->Notify(notify) != 0) return -1;
  int old = cursel_;
  cursel_ = index;
  // Visibility is set here directly because no new layout runs. Then the old tab, the new tab and
  // the page area are redrawn.
  for (int i = 0; i < TabCount(); ++i) TabOf(i)->SetShown(i == cursel_);
  host_->Invalidate(TabRect(old));
  host_->Invalidate(TabRect(index));
  host_->Invalidate(ChildArea());
  return 0;
}

int CBkTabCtrl::SetTabTitle(int index, const std::string& title) {
  CBkTab* tab = TabOf(index);
  // Returns -1 for an invalid index. Only that tab's rect is redrawn, which is empty if the tab is
  // hidden.
  if (!tab) return -1;
  tab->SetTitle(title);
  host_->Invalidate(TabRect(index));
  return 0;
}
