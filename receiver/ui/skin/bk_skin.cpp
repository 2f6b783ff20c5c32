/*
 * Draws the skin kinds. Picture skins fetch their image from the engine's image pool on each use
 * and cut it into equal-width state slices. The button face paints a background, a per-state
 * gradient and a border. The gradation fades from a colour to white. Each kind's SetAttribute
 * returns false for names it does not know so that the loader can report them; the frame kinds
 * accept one extra name each and otherwise act as plain picture skins. Colours are split as
 * 0xRRGGBB.
 */
#include "receiver/ui/skin/bk_skin.h"

#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_parse.h"

namespace {

void FillRect(cairo_t* cr, const BkRect& r, BkColor color) {
  SetSourceColor(cr, color);
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  cairo_fill(cr);
}

}  // namespace

// 0x3064A5 gives red 0x30/255, green 0x64/255 and blue 0xA5/255.
void SetSourceColor(cairo_t* cr, BkColor color) {
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       (color & 0xFF) / 255.0);
}

bool CBkPngSkin::SetAttribute(std::string_view name, std::string_view value, bool) {
  if (name == "name") return true;  // the pool's key
  if (name == "src") {
    src_ = LeadingNumber(value);
  } else if (name == "subwidth") {
    sub_width_ = LeadingNumber(value);
  } else {
    return false;
  }
  return true;
}

// The surface belongs to the pool; the skin keeps only the resource id.
cairo_surface_t* CBkPngSkin::Picture() { return engine_.Images().Get(engine_.Resources(), src_); }

int CBkPngSkin::StateCount() {
  cairo_surface_t* picture = Picture();
  if (!picture || sub_width_ <= 0) return 1;
  // A 120-pixel picture with subwidth 30 has 4 states. With subwidth 50 it has 2, because the
  // remainder is dropped, and a subwidth wider than the picture still gives 1.
  return std::max(1, cairo_image_surface_get_width(picture) / sub_width_);
}

BkSize CBkPngSkin::StateSize() {
  cairo_surface_t* picture = Picture();
  if (!picture) return {};
  int width = cairo_image_surface_get_width(picture);
  return {sub_width_ > 0 ? std::min(sub_width_, width) : width,
          cairo_image_surface_get_height(picture)};
}

// The state image is stretched over the rectangle when their sizes differ.
void CBkPngSkin::Draw(cairo_t* cr, const BkRect& rect, BkState state) {
  cairo_surface_t* picture = Picture();
  if (!picture || rect.IsEmpty()) return;
  BkSize size = StateSize();
  if (size.width <= 0 || size.height <= 0) return;
  // A state past the last slice uses the last one: with 2 slices, disabled (3) draws slice 1.
  int index = std::min(static_cast<int>(state), StateCount() - 1);
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_clip(cr);
  cairo_translate(cr, rect.left, rect.top);
  // The scale is applied before the source is set, so the slice offset below is measured in
  // picture pixels.
  if (rect.Width() != size.width || rect.Height() != size.height)
    cairo_scale(cr, static_cast<double>(rect.Width()) / size.width,
                static_cast<double>(rect.Height()) / size.height);
  // An offset of -index*width moves the chosen slice to the origin: slice 2 at width 30 starts at
  // x -60. Filling only one slice's rectangle keeps the neighbouring slices hidden.
  cairo_set_source_surface(cr, picture, -index * size.width, 0);
  cairo_rectangle(cr, 0, 0, size.width, size.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

bool CBkImageSkin::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  if (name == "mode") {
    mode_ = value;
  } else if (name == "maskcolor") {
    mask_color_ = ParseColor(value);
  } else {
    return CBkPngSkin::SetAttribute(name, value, loading);
  }
  return true;
}

cairo_surface_t* CBkImageSkin::Picture() {
  std::optional<BkColor> mask;
  // The mask colour takes effect only in mode "mask"; any other mode loads the image unmasked.
  if (mode_ == "mask") mask = mask_color_;
  return engine_.Images().Get(engine_.Resources(), src_, mask);
}

bool CBkSkinButton::SetAttribute(std::string_view name, std::string_view value, bool) {
  // The value is parsed for every name; for name and src the result goes unused.
  BkColor color = ParseColor(value);
  if (name == "name" || name == "src") return true;  // a button face has no image
  if (name == "bg")
    bg_ = color;
  else if (name == "border")
    border_ = color;
  else if (name == "bgup")
    up_[0] = color;
  else if (name == "bguphover")
    up_[1] = color;
  else if (name == "bguppush")
    up_[2] = color;
  else if (name == "bgdown")
    down_[0] = color;
  else if (name == "bgdownhover")
    down_[1] = color;
  else if (name == "bgdownpush")
    down_[2] = color;
  else
    return false;
  return true;
}

void CBkSkinButton::Draw(cairo_t* cr, const BkRect& rect, BkState state) {
  if (rect.IsEmpty()) return;
  FillRect(cr, rect, bg_);
  // A disabled face, or one 4 pixels or smaller, shows only the background and the border. Hover
  // and pushed use gradient entries 1 and 2.
  if (state != BkState::kDisabled && rect.Width() > 4 && rect.Height() > 4) {
    int i = std::min(static_cast<int>(state), 2);
    // The gradient runs from the up colour at the top to the down colour at the bottom, both 2
    // pixels inside the border.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, rect.top + 2, 0, rect.bottom - 2);
    auto stop = [&](double at, BkColor c) {
      cairo_pattern_add_color_stop_rgb(gradient, at, ((c >> 16) & 0xFF) / 255.0,
                                       ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    };
    stop(0, up_[i]);
    stop(1, down_[i]);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, rect.left + 2, rect.top + 2, rect.Width() - 4, rect.Height() - 4);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
  }
  SetSourceColor(cr, border_);
  cairo_set_line_width(cr, 1);
  // The half-pixel offsets put the 1-pixel line on pixel centres, so the border covers whole
  // pixels along the rectangle's inner edge.
  cairo_rectangle(cr, rect.left + 0.5, rect.top + 0.5, rect.Width() - 1, rect.Height() - 1);
  cairo_stroke(cr);
}

bool CBkSkinImgFrame::SetAttribute(std::string_view name, std::string_view value, bool loading) {
  // crbg is accepted and has no effect.
  if (name == "crbg") return true;
  return CBkPngSkin::SetAttribute(name, value, loading);
}

bool CBkSkinImgHorzExtend::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
  // left is accepted and has no effect.
  if (name == "left") return true;
  return CBkPngSkin::SetAttribute(name, value, loading);
}

bool CBkSkinGradation::SetAttribute(std::string_view name, std::string_view value, bool) {
  if (name == "name") return true;
  // Any direction other than "horz" counts as vertical.
  if (name == "from")
    from_ = ParseColor(value);
  else if (name == "size")
    size_ = LeadingNumber(value);
  else if (name == "direction")
    vertical_ = value != "horz";
  else
    return false;
  return true;
}

void CBkSkinGradation::Draw(cairo_t* cr, const BkRect& rect, BkState) {
  if (rect.IsEmpty()) return;
  // A size of 20 on a vertical fill 100 high goes from the colour at the top to white at 20, and
  // stays white below that because cairo pads linear gradients by default. A size of 0 spans the
  // whole rectangle.
  int extent = size_ > 0 ? size_ : (vertical_ ? rect.Height() : rect.Width());
  cairo_pattern_t* gradient =
      vertical_ ? cairo_pattern_create_linear(0, rect.top, 0, rect.top + extent)
                : cairo_pattern_create_linear(rect.left, 0, rect.left + extent, 0);
  cairo_pattern_add_color_stop_rgb(gradient, 0, ((from_ >> 16) & 0xFF) / 255.0,
                                   ((from_ >> 8) & 0xFF) / 255.0, (from_ & 0xFF) / 255.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 1, 1, 1);
  cairo_set_source(cr, gradient);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
}
