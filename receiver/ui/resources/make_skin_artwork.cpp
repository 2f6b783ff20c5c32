// Draws the skin's images, our own artwork, as "<id>.png" into the folder
// given as argument: backgrounds, the tab strip, buttons with their state
// images side by side, switches, icons, and the about page's QR picture.
// Sizes and state layouts are those the skin documents expect.
#include <cairo.h>
#include <qrencode.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979;

struct Rgb {
  double r, g, b;
};
constexpr Rgb Hex(unsigned v) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

// The palette: a dark slate window with a teal accent.
constexpr Rgb kHeaderTop = Hex(0x16303D), kHeaderBottom = Hex(0x1D4152);
constexpr Rgb kBody = Hex(0x26333D), kColumn = Hex(0x1E2930);
constexpr Rgb kTeal = Hex(0x14A39B), kTealLight = Hex(0x2CC2B8), kTealDark = Hex(0x0E7A74);
constexpr Rgb kHoverTab = Hex(0x31505E);
constexpr Rgb kWhite = Hex(0xFFFFFF), kMask = Hex(0xFF00FF);
constexpr Rgb kRed = Hex(0xE04343), kRedDark = Hex(0xA32222);

void Set(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void VerticalGradient(cairo_t* cr, double x, double y, double w, double h, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// The mark: a rounded teal tile with a white "V" whose right arm ends in a dot.
void DrawMark(cairo_t* cr, double x, double y, double size) {
  double s = size / 48.0;
  Set(cr, kTeal);
  RoundRect(cr, x + 2 * s, y + 2 * s, 44 * s, 44 * s, 9 * s);
  cairo_fill(cr);
  Set(cr, kWhite);
  cairo_set_line_width(cr, 5 * s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, x + 12 * s, y + 14 * s);
  cairo_line_to(cr, x + 23 * s, y + 35 * s);
  cairo_line_to(cr, x + 32 * s, y + 17 * s);
  cairo_stroke(cr);
  cairo_arc(cr, x + 36 * s, y + 12 * s, 4 * s, 0, 2 * kPi);
  cairo_fill(cr);
}

using Painter = std::function<void(cairo_t*, int w, int h)>;

bool Write(const std::string& folder, int id, int w, int h, const Painter& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  paint(cr, w, h);
  cairo_destroy(cr);
  std::string path = folder + "/" + std::to_string(id) + ".png";
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

// A state strip: paint_state(cr, state, x) for each state image of width sub.
Painter States(int count, int sub, const std::function<void(cairo_t*, int state, double x)>& one) {
  return [=](cairo_t* cr, int, int) {
    for (int i = 0; i < count; ++i) one(cr, i, i * sub);
  };
}

void Header(cairo_t* cr, int w, int h) {
  VerticalGradient(cr, 0, 0, w, h, kHeaderTop, kHeaderBottom);
  DrawMark(cr, 16, 12, 40);
  Set(cr, kWhite);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 20);
  cairo_move_to(cr, 66, 40);
  cairo_show_text(cr, "Velaport");
  Set(cr, kTeal);
  cairo_rectangle(cr, 0, h - 2, w, 2);
  cairo_fill(cr);
}

void Body(cairo_t* cr, int w, int h) {
  Set(cr, kBody);
  cairo_paint(cr);
  Set(cr, kColumn);
  cairo_rectangle(cr, 0, 0, 200, h);
  cairo_fill(cr);
  Set(cr, Hex(0x33424C));
  cairo_rectangle(cr, 200, 0, 1, h);
  cairo_fill(cr);
  (void)w;
}

// Tab states side by side: normal (the mask colour: the strip shows through),
// under the mouse, selected (teal with a bright edge).
void TabStrip(cairo_t* cr, int state, double x) {
  const double w = 196, h = 45;
  if (state == 0) {
    Set(cr, kMask);
    cairo_rectangle(cr, x, 0, w, h);
    cairo_fill(cr);
    return;
  }
  Set(cr, state == 1 ? kHoverTab : kTeal);
  cairo_rectangle(cr, x, 0, w, h);
  cairo_fill(cr);
  if (state == 2) {
    Set(cr, kTealLight);
    cairo_rectangle(cr, x, 0, 4, h);
    cairo_fill(cr);
  }
}

// Window buttons: normal (a light glyph), under the mouse (red disc),
// pushed (dark red disc).
void WindowButton(cairo_t* cr, int state, double x, bool close) {
  double cx = x + 10, cy = 10;
  if (state > 0) {
    Set(cr, state == 1 ? kRed : kRedDark);
    cairo_arc(cr, cx, cy, 9.5, 0, 2 * kPi);
    cairo_fill(cr);
  }
  Set(cr, kWhite, state == 0 ? 0.8 : 1);
  cairo_set_line_width(cr, 2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (close) {
    cairo_move_to(cr, cx - 4, cy - 4);
    cairo_line_to(cr, cx + 4, cy + 4);
    cairo_move_to(cr, cx + 4, cy - 4);
    cairo_line_to(cr, cx - 4, cy + 4);
  } else {
    cairo_move_to(cr, cx - 4.5, cy + 1);
    cairo_line_to(cr, cx + 4.5, cy + 1);
  }
  cairo_stroke(cr);
}

void Pencil(cairo_t* cr, int, int) {
  Set(cr, kTealLight);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 5, 15);
  cairo_line_to(cr, 14, 6);
  cairo_stroke(cr);
  Set(cr, kWhite);
  cairo_move_to(cr, 3, 17);
  cairo_line_to(cr, 4.5, 13);
  cairo_line_to(cr, 7, 15.5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Folder(cairo_t* cr, int, int) {
  Set(cr, kTealLight);
  RoundRect(cr, 2, 5, 7, 4, 1);
  cairo_fill(cr);
  RoundRect(cr, 2, 7, 16, 10, 1.5);
  cairo_fill(cr);
}

void Tick(cairo_t* cr, int, int) {
  Set(cr, kTeal);
  cairo_arc(cr, 10, 10, 9, 0, 2 * kPi);
  cairo_fill(cr);
  Set(cr, kWhite);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, 5.5, 10.5);
  cairo_line_to(cr, 8.5, 13.5);
  cairo_line_to(cr, 14.5, 6.5);
  cairo_stroke(cr);
}

// A pill switch: on is teal with the knob right, off grey with the knob left.
void Switch(cairo_t* cr, int w, int h, bool on) {
  double top = (h - 20) / 2.0;
  Set(cr, on ? kTeal : Hex(0x56646E));
  RoundRect(cr, 2, top, w - 4, 20, 10);
  cairo_fill(cr);
  Set(cr, kWhite);
  cairo_arc(cr, on ? w - 12 : 12, top + 10, 7.5, 0, 2 * kPi);
  cairo_fill(cr);
}

// The hosted network's busy sign: three rising bars.
void Waiting(cairo_t* cr, int, int h) {
  Set(cr, kTealLight);
  for (int i = 0; i < 3; ++i) {
    double bar = 6 + i * 6;
    cairo_rectangle(cr, 1 + i * 5, h - 2 - bar, 3, bar);
  }
  cairo_fill(cr);
}

void Toolbar(cairo_t* cr, int w, int h) {
  Set(cr, Hex(0x1E2930), 0.96);
  RoundRect(cr, 0, 0, w, h, 8);
  cairo_fill(cr);
  Set(cr, kTeal);
  cairo_set_line_width(cr, 1);
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 8);
  cairo_stroke(cr);
}

// The annotation pen. Png pictures carry their own transparency (the mask
// colour is for bitmap skins only).
void Pen(cairo_t* cr, int w, int h) {
  cairo_save(cr);
  cairo_translate(cr, w / 2.0, h / 2.0);
  cairo_rotate(cr, kPi / 5);
  Set(cr, kTealLight);
  RoundRect(cr, -5, -20, 10, 30, 2);
  cairo_fill(cr);
  Set(cr, kWhite);
  cairo_move_to(cr, -5, 10);
  cairo_line_to(cr, 5, 10);
  cairo_line_to(cr, 0, 19);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The stop button: a red rounded face, lighter under the mouse, darker pushed.
void StopButton(cairo_t* cr, int state, double x) {
  Rgb face = state == 0 ? kRed : state == 1 ? Hex(0xF05A5A) : kRedDark;
  Set(cr, face);
  RoundRect(cr, x + 1, 1, 52, 33, 6);
  cairo_fill(cr);
}

void Panel(cairo_t* cr, int w, int h) {
  VerticalGradient(cr, 0, 0, w, h, Hex(0x2B3944), kBody);
  Set(cr, kTeal);
  cairo_rectangle(cr, 0, 0, w, 3);
  cairo_fill(cr);
}

void Splitter(cairo_t* cr, int w, int) {
  Set(cr, Hex(0x33424C));
  cairo_rectangle(cr, 0, 0, w, 1);
  cairo_fill(cr);
  Set(cr, Hex(0x151D22));
  cairo_rectangle(cr, 0, 1, w, 1);
  cairo_fill(cr);
}

void Banner(cairo_t* cr, int w, int h) {
  VerticalGradient(cr, 0, 0, w, h, kTeal, kTealDark);
  DrawMark(cr, (w - h * 0.7) / 2, h * 0.15, h * 0.7);
}

// The about page's picture: the app's download address as a real QR symbol,
// scaled to 148 pixels with a white margin.
bool QrPicture(const std::string& folder) {
  QRcode* code = QRcode_encodeString("https://velaport.example/app", 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return false;
  bool ok = Write(folder, 131, 148, 148, [code](cairo_t* cr, int w, int) {
    Set(cr, kWhite);
    cairo_paint(cr);
    int module = (w - 8) / code->width;
    double offset = (w - module * code->width) / 2.0;
    Set(cr, Hex(0x000000));
    for (int y = 0; y < code->width; ++y)
      for (int x = 0; x < code->width; ++x)
        if (code->data[y * code->width + x] & 1)
          cairo_rectangle(cr, offset + x * module, offset + y * module, module, module);
    cairo_fill(cr);
  });
  QRcode_free(code);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;
  ok &= Write(out, 120, 32, 32, [](cairo_t* cr, int, int) { DrawMark(cr, 0, 0, 32); });
  ok &= Write(out, 121, 16, 16, [](cairo_t* cr, int, int) { DrawMark(cr, 0, 0, 16); });
  ok &= Write(out, 130, 48, 48, [](cairo_t* cr, int, int) { DrawMark(cr, 0, 0, 48); });
  ok &= QrPicture(out);
  ok &= Write(out, 140, 650, 385, Body);
  ok &= Write(out, 141, 650, 65, Header);
  ok &= Write(out, 142, 380, 168, Panel);
  ok &= Write(out, 143, 150, 64, Toolbar);
  ok &= Write(out, 146, 196, 2, Splitter);
  ok &= Write(out, 147, 588, 45, States(3, 196, TabStrip));
  ok &= Write(out, 148, 160, 58, Banner);
  ok &= Write(out, 149, 240, 100, Banner);
  ok &= Write(out, 150, 20, 20, Pencil);
  ok &= Write(out, 152, 20, 20, Folder);
  ok &= Write(out, 154, 20, 20, Tick);
  ok &= Write(out, 157, 60, 20,
              States(3, 20, [](cairo_t* cr, int s, double x) { WindowButton(cr, s, x, true); }));
  ok &= Write(out, 158, 60, 20,
              States(3, 20, [](cairo_t* cr, int s, double x) { WindowButton(cr, s, x, false); }));
  ok &= Write(out, 159, 162, 35, States(3, 54, StopButton));
  ok &= Write(out, 160, 37, 54, Pen);
  ok &= Write(out, 161, 38, 36, [](cairo_t* cr, int w, int h) { Switch(cr, w, h, true); });
  ok &= Write(out, 162, 38, 36, [](cairo_t* cr, int w, int h) { Switch(cr, w, h, false); });
  ok &= Write(out, 163, 16, 22, Waiting);
  return ok ? 0 : 1;
}
