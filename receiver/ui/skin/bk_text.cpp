/*
 * Builds Pango layouts from the bktext mode flags and draws them into Cairo. BkMakeTextLayout
 * serves both measuring, on the shared context from BkMeasureContext that needs no surface, and
 * drawing. BkDrawText makes a throwaway layout on the Cairo context only to borrow its Pango
 * context, shapes the text there, and then places the result inside the rect by hand or by Pango
 * alignment and clips it to the rect.
 */
#include "receiver/ui/skin/bk_text.h"

#include <pango/pangocairo.h>

#include "receiver/ui/skin/bk_skin.h"

PangoContext* BkMeasureContext() {
  // Created once on the first call as a function-local static and never released.
  static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  return context;
}

PangoLayout* BkMakeTextLayout(PangoContext* context, const std::string& text,
                              const PangoFontDescription* font, bool underline, unsigned mode,
                              int width_px) {
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  // Single-line mode takes precedence over word break, and word break wraps only when a positive
  // width is given.
  if (mode & bktext::kSingleLine) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  } else if ((mode & bktext::kWordBreak) && width_px > 0) {
    pango_layout_set_width(layout, width_px * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  // Ellipsis sets the width even in single-line mode, so a single long line is cut with an
  // ellipsis at width_px.
  if ((mode & bktext::kEndEllipsis) && width_px > 0) {
    pango_layout_set_width(layout, width_px * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  if (underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    // The layout keeps its own reference to the list, so the local reference is dropped at once.
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  return layout;
}

BkSize BkLayoutSize(PangoLayout* layout) {
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  return {width, height};
}

void BkDrawText(cairo_t* cr, const std::string& text, const PangoFontDescription* font,
                bool underline, BkColor color, unsigned mode, const BkRect& rect) {
  // Nothing is drawn for empty text or an empty rect.
  if (text.empty() || rect.IsEmpty()) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font);
  // The context comes from the Cairo layout so that shaping uses the target surface's font
  // settings.
  PangoLayout* shaped =
      BkMakeTextLayout(pango_layout_get_context(layout), text, font, underline, mode, rect.Width());
  g_object_unref(layout);
  if (mode & bktext::kCenter)
    pango_layout_set_alignment(shaped, PANGO_ALIGN_CENTER);
  else if (mode & bktext::kRight)
    pango_layout_set_alignment(shaped, PANGO_ALIGN_RIGHT);
  BkSize size = BkLayoutSize(shaped);
  double x = rect.left, y = rect.top;
  // With no layout width, Pango alignment has no effect, so centre and right are placed by hand.
  // Example: a rect 100 wide and text 40 wide gives x = left + 30. When wrapping or ellipsis set a
  // width, the width is made the rect's width and Pango aligns each line.
  if (!pango_layout_get_width(shaped) || pango_layout_get_width(shaped) < 0) {
    if (mode & bktext::kCenter)
      x = rect.left + (rect.Width() - size.width) / 2;
    else if (mode & bktext::kRight)
      x = rect.right - size.width;
  } else if (mode & (bktext::kCenter | bktext::kRight)) {
    pango_layout_set_width(shaped, rect.Width() * PANGO_SCALE);
  }
  // Vertical placement is always done by hand. Text taller than the rect gets a negative offset,
  // and the clip below keeps it inside the rect.
  if (mode & bktext::kVCenter)
    y = rect.top + (rect.Height() - size.height) / 2;
  else if (mode & bktext::kBottom)
    y = rect.bottom - size.height;
  // Save and restore keep the clip and the colour from leaking into later drawing on cr.
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  SetSourceColor(cr, color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, shaped);
  cairo_restore(cr);
  g_object_unref(shaped);
}
