/*
 * Implements the rich-text element, whose text is a small markup language (b, i, u, c with color,
 * a with id, br). Parse turns that markup into formatted runs, a plain-text copy and links given
 * as byte ranges into that copy. Markup turns the runs back into escaped Pango markup and colours
 * link runs from the style class named by linkclass. MakeLayout, DrawContent and LinkAt each build
 * a fresh layout from that markup. Mouse moves track the hovered link index, which Markup reads to
 * choose the hot colour, and a click on a link sends the host a notification with that link's id.
 */
#include <glib.h>
#include <pango/pangocairo.h>
#include <tinyxml2.h>

#include <charconv>

#include "receiver/ui/skin/bk_elements.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_skin.h"
#include "receiver/ui/skin/bk_text.h"

namespace {

// Markup deeper than this is shown as plain text: a text from a file or a
// peer must not drive the parser's recursion without bound.
constexpr int kMaxDepth = 32;

// Masking to 24 bits keeps the output at 7 characters plus the terminator, which fits the 8-byte
// buffer; 0x3064A5 becomes "#3064A5".
std::string Hex(BkColor color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", color & 0xFFFFFF);
  return text;
}

}  // namespace

bool CBkRichText::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "defaultfont") {
    // Only the 16-bit key value is kept; MakeLayout uses it when the style sets no font.
    default_font_ = ParseFontKey(value).value;
  } else if (name == "linkclass") {
    link_class_ = value;
  } else {
    return CBkWindow::SetAttribute(name, value, loading);
  }
  return true;
}

// The content is markup: the element's inner XML, not only its first text.
void CBkRichText::LoadContent(const tinyxml2::XMLElement& element, BkLoadReport*) {
  // The compact printer writes the child nodes with their tags and adds no whitespace. Strings are
  // expanded before parsing, so a numbered string may itself carry markup.
  tinyxml2::XMLPrinter printer(nullptr, true);
  for (const tinyxml2::XMLNode* n = element.FirstChild(); n; n = n->NextSibling())
    n->Accept(&printer);
  SetText(Engine().Strings().Expand(printer.CStr()));
}

void CBkRichText::SetText(const std::string& text) {
  text_ = text;
  // The old hover index could point past the links of the new text.
  hover_link_ = -1;
  Parse();
}

void CBkRichText::Parse() {
  runs_.clear();
  links_.clear();
  plain_.clear();
  tinyxml2::XMLDocument doc;
  // A single root element lets plain text, or several top-level nodes, parse as one document.
  std::string wrapped = "<r>" + text_ + "</r>";
  bool parsed = doc.Parse(wrapped.data(), wrapped.size()) == tinyxml2::XML_SUCCESS;
  struct Format {
    bool bold = false, italic = false, underline = false;
    std::optional<BkColor> color;
    int link = -1;
  };
  bool too_deep = false;
  auto add = [&](const std::string& text, const Format& f) {
    runs_.push_back({text, f.bold, f.italic, f.underline, f.color, f.link});
    plain_ += text;
  };
  // Each element copies the format it inherits and adds its own, so formatting nests: in
  // "<b>x<i>y</i></b>", y is both bold and italic. An unknown tag adds no format, but its
  // children's text is still shown.
  std::function<void(const tinyxml2::XMLNode*, Format, int)> walk =
      [&](const tinyxml2::XMLNode* node, Format format, int depth) {
        // Beyond this depth the whole text falls back to plain text below.
        if (depth > kMaxDepth) {
          too_deep = true;
          return;
        }
        for (const tinyxml2::XMLNode* n = node->FirstChild(); n; n = n->NextSibling()) {
          if (const tinyxml2::XMLText* t = n->ToText()) {
            add(t->Value(), format);
            continue;
          }
          const tinyxml2::XMLElement* e = n->ToElement();
          if (!e) continue;
          std::string_view tag = e->Name();
          Format inner = format;
          // A br element adds a line break and its children are never walked.
          if (tag == "br") {
            add("\n", format);
            continue;
          }
          if (tag == "b") inner.bold = true;
          if (tag == "i") inner.italic = true;
          if (tag == "u") inner.underline = true;
          // A c element without a color attribute keeps the inherited colour.
          if (tag == "c" && e->Attribute("color")) inner.color = ParseColor(e->Attribute("color"));
          // The start is taken before the children are walked, so the link covers exactly the
          // bytes its content adds to plain_.
          size_t link_begin = plain_.size();
          // The index is read before push_back, so it equals the position of the new entry.
          if (tag == "a")
            inner.link = static_cast<int>(links_.size()),
            links_.push_back({e->IntAttribute("id"), 0, 0});
          walk(e, inner, depth + 1);
          // For "go <a id="7">here</a>", the link's range is begin 3, end 7.
          if (tag == "a")
            links_[static_cast<size_t>(inner.link)].begin = link_begin,
            links_[static_cast<size_t>(inner.link)].end = plain_.size();
        }
      };
  if (parsed) walk(doc.RootElement(), Format{}, 0);
  // Partial results are thrown away, and the raw text becomes a single unformatted run with no
  // links.
  if (!parsed || too_deep) {
    runs_.clear();
    links_.clear();
    plain_.clear();
    add(text_, Format{});
  }
}

// The ids come back in the order the a tags open.
std::vector<int> CBkRichText::LinkIds() const {
  std::vector<int> ids;
  for (const Link& link : links_) ids.push_back(link.id);
  return ids;
}

std::string CBkRichText::Markup() const {
  const BkStyle* link_style = Engine().Style(link_class_);
  std::string markup;
  for (const Run& run : runs_) {
    // Escaping stops <, & and quotes in the text from being read as markup. Once Pango unescapes
    // it, the layout's text matches plain_ byte for byte.
    gchar* escaped = g_markup_escape_text(run.text.data(), static_cast<gssize>(run.text.size()));
    std::string span = "<span";
    std::optional<BkColor> color = run.color;
    bool underline = run.underline;
    if (run.link >= 0) {
      bool hot = run.link == hover_link_;
      if (link_style) {
        // A hot link takes the hover colour when the style sets one; otherwise it takes the
        // style's text colour.
        color = hot && link_style->hover_color ? link_style->hover_color : link_style->text_color;
        // Bit 1 of a font key is the underline flag.
        underline = underline || (link_style->font && (*link_style->font & 0x2));
      } else {
        // Without the link style class, links use fixed colours and are always underlined.
        color = hot ? 0xFF0000 : 0x3064A5;
        underline = true;
      }
    }
    if (color) span += " foreground=\"" + Hex(*color) + "\"";
    if (run.bold) span += " weight=\"bold\"";
    if (run.italic) span += " style=\"italic\"";
    if (underline) span += " underline=\"single\"";
    markup += span + ">" + escaped + "</span>";
    g_free(escaped);
  }
  return markup;
}

PangoLayout* CBkRichText::MakeLayout(PangoContext* context) const {
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout,
                                    Engine().Fonts().Get(style_.font.value_or(default_font_)));
  // The width is the element's width minus both margins, and never less than 1: a 200-pixel
  // element with x margin 5 gives 190*PANGO_SCALE.
  pango_layout_set_width(layout, std::max(1, rect_.Width() - 2 * style_.x_margin) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_spacing(layout, style_.line_spacing * PANGO_SCALE);
  std::string markup = Markup();
  pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
  return layout;
}

void CBkRichText::DrawContent(BkPaintContext& ctx) {
  if (runs_.empty()) return;
  PangoLayout* layout = MakeLayout(pango_cairo_create_context(ctx.cr));
  // The layout holds its own reference to the context, so dropping the creation reference here
  // leaves the layout as the only owner.
  g_object_unref(pango_layout_get_context(layout));
  BkSize size = BkLayoutSize(layout);
  double y = rect_.top + style_.y_margin;
  // With vertical centring, the measured text height is centred in the rectangle, and y-margin is
  // ignored.
  if (TextMode() & bktext::kVCenter) y = rect_.top + (rect_.Height() - size.height) / 2.0;
  cairo_save(ctx.cr);
  cairo_rectangle(ctx.cr, rect_.left, rect_.top, rect_.Width(), rect_.Height());
  cairo_clip(ctx.cr);
  SetSourceColor(ctx.cr, TextColor());
  cairo_move_to(ctx.cr, rect_.left + style_.x_margin, y);
  pango_cairo_show_layout(ctx.cr, layout);
  cairo_restore(ctx.cr);
  g_object_unref(layout);
}

int CBkRichText::LinkAt(int x, int y) const {
  if (links_.empty() || !rect_.Contains(x, y)) return -1;
  // The vertical position is worked out the same way as in DrawContent, so the hit test lines up
  // with what is drawn.
  PangoLayout* layout = MakeLayout(BkMeasureContext());
  BkSize size = BkLayoutSize(layout);
  double top = rect_.top + style_.y_margin;
  if (TextMode() & bktext::kVCenter) top = rect_.top + (rect_.Height() - size.height) / 2.0;
  int index = 0, trailing = 0;
  bool inside =
      pango_layout_xy_to_index(layout, (x - rect_.left - style_.x_margin) * PANGO_SCALE,
                               static_cast<int>((y - top) * PANGO_SCALE), &index, &trailing);
  g_object_unref(layout);
  // A point inside the element but off the text gives no link.
  if (!inside) return -1;
  // Byte offsets of the layout's text are those of the plain text.
  for (size_t i = 0; i < links_.size(); ++i)
    if (static_cast<size_t>(index) >= links_[i].begin && static_cast<size_t>(index) < links_[i].end)
      return static_cast<int>(i);
  return -1;
}

bool CBkRichText::OnMouseMove(int x, int y) {
  int link = LinkAt(x, y);
  // Only a change of the hovered link causes a repaint; moving within a link, or between points
  // that hit no link, returns false.
  if (link == hover_link_) return false;
  hover_link_ = link;
  host_->Invalidate(rect_);
  return true;
}

bool CBkRichText::OnMouseLeave() {
  if (hover_link_ < 0) return false;
  hover_link_ = -1;
  host_->Invalidate(rect_);
  return true;
}

// A link reports its own id; a click beside the links is the element's own.
bool CBkRichText::OnClick(int x, int y) {
  // A click on a link is consumed even when its id is 0, in which case no notification is sent.
  int link = LinkAt(x, y);
  if (link < 0) return false;
  BkNotify notify;
  notify.code = bknotify::kClick;
  notify.item_id = links_[static_cast<size_t>(link)].id;
  notify.class_name = "a";
  if (notify.item_id != 0) host_->Notify(notify);
  return true;
}
