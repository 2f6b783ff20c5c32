// Text layout for the skin engine: Pango layouts in the engine's fonts, for
// measuring (no surface needed) and for drawing into a Cairo context.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>

#include "receiver/ui/skin/bk_types.h"

// A context for measuring on the default font map; kept for the process.
PangoContext* BkMeasureContext();

// A layout of text in font; underline from the font key. width_px > 0 wraps
// (word_break) or ellipsizes at that width. The caller unrefs it.
PangoLayout* BkMakeTextLayout(PangoContext* context, const std::string& text,
                              const PangoFontDescription* font, bool underline, unsigned mode,
                              int width_px);

// Pixel size of the layout's logical extents.
BkSize BkLayoutSize(PangoLayout* layout);

// Draws text into rect in the DrawText manner: mode holds the bktext flags.
void BkDrawText(cairo_t* cr, const std::string& text, const PangoFontDescription* font,
                bool underline, BkColor color, unsigned mode, const BkRect& rect);
