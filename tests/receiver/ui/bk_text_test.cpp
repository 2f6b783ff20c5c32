// Every shipped text renders in the engine's fonts without missing-glyph
// boxes, and Chinese comes out as it does in a known CJK font.
#include "receiver/ui/skin/bk_text.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <filesystem>

#include "common/language_keys.h"
#include "platform/profile.h"
#include "receiver/ui/skin/bk_engine.h"

namespace {

// Key 0x0200 is the base font enlarged by 2. Pango counts the characters the chosen font cannot
// draw. The layout is released before returning.
int UnknownGlyphs(BkFontPool& fonts, const std::string& text, uint16_t key = 0x0200) {
  PangoLayout* layout = BkMakeTextLayout(BkMeasureContext(), text, fonts.Get(key), false, 0, 0);
  int unknown = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  return unknown;
}

// The darkness summed over every pixel (which a sub-pixel shift of the
// baseline hardly changes) and the bounding box of text drawn black on white.
struct Ink {
  int pixels = 0;
  double mass = 0;
  // The bounds start outside any pixel so that the first dark pixel sets them. A right or bottom
  // of -1 means nothing was drawn.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Ink Render(const std::string& text, const PangoFontDescription* font) {
  // This is a 200x40 white canvas. The text is drawn in black with no clipping inside it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 40);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  BkDrawText(cr, text, font, false, 0x000000, 0, {0, 0, 200, 40});
  cairo_destroy(cr);
  // The surface must be flushed before its pixel data is read directly.
  cairo_surface_flush(surface);
  Ink ink;
  for (int y = 0; y < 40; ++y) {
    // Rows are found through the stride, which can be wider than 200 pixels of four bytes.
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < 200; ++x) {
      // The low byte is one colour channel. For black on white it follows the grey level, so mass
      // adds 0 for white and 1 for full black. Pixels at 128 or darker count as ink.
      ink.mass += (255 - (row[x] & 0xFF)) / 255.0;
      if ((row[x] & 0xFF) > 128) continue;
      ++ink.pixels;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  cairo_surface_destroy(surface);
  return ink;
}

class BkTextTest : public ::testing::Test {
 protected:
  BkTextTest() { fonts_.SetBase("Arial", 12); }
  BkFontPool fonts_;
};

TEST_F(BkTextTest, EveryShippedTextHasAGlyphForEveryCharacter) {
  // A code point from the last private-use plane has no glyph. The assertion proves the count can
  // see a missing glyph, so a zero below means something.
  ASSERT_GT(UnknownGlyphs(fonts_, "\U0010FFFD"), 0) << "the check sees a missing glyph";
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(VP_LANG_DIR)) {
    ++files;
    std::string path = item.path().string();
    for (const LanguageKey& key : langkey::kAll) {
      // Every language key is read from every file in the language folder. A missing key gives an
      // empty text with nothing unknown in it.
      std::string text = platform::GetProfileString("General", key.key, "", path, 1024);
      EXPECT_EQ(UnknownGlyphs(fonts_, text), 0) << path << " " << key.key << ": " << text;
    }
  }
  EXPECT_GE(files, 2);
}

TEST_F(BkTextTest, ChineseLooksAsInAKnownCjkFont) {
  PangoFontDescription* known = pango_font_description_from_string("Noto Sans CJK SC");
  // An absolute 14 px matches key 0x0200, the 12 px base enlarged by 2.
  pango_font_description_set_absolute_size(known, 14 * PANGO_SCALE);
  const std::pair<const char*, const char*> cases[] = {
      {"状态", "\U0010FFFD\U0010FFFD"},
      {"设置", "\U0010FFFD\U0010FFFD"},
      {"关于", "\U0010FFFD\U0010FFFD"},
      {"扫码连接", "\U0010FFFD\U0010FFFD\U0010FFFD\U0010FFFD"},
  };
  for (const auto& [text, boxes] : cases) {
    Ink ours = Render(text, fonts_.Get(0x0200));
    Ink reference = Render(text, known);
    Ink missing = Render(boxes, fonts_.Get(0x0200));
    // More than 20 ink pixels shows that the known font really drew the text. Without that, the
    // comparisons would prove nothing.
    ASSERT_GT(reference.pixels, 20) << text;
    EXPECT_NEAR(ours.mass, reference.mass, reference.mass / 10) << text;
    // The mass must be within 10% of the known font's. It must also be less than half as far from
    // it as from the boxes.
    EXPECT_LT(std::abs(ours.mass - reference.mass), std::abs(missing.mass - reference.mass) / 2)
        << text << ": closer to the known font than to boxes";
    // Width and height of the inked box may differ by at most 2 pixels.
    EXPECT_NEAR(ours.right - ours.left, reference.right - reference.left, 2) << text;
    EXPECT_NEAR(ours.bottom - ours.top, reference.bottom - reference.top, 2) << text;
  }
  pango_font_description_free(known);
}

TEST_F(BkTextTest, FontKeysEnlargeAndStyleTheBaseFont) {
  const PangoFontDescription* base = fonts_.Get(0x0000);
  const PangoFontDescription* larger = fonts_.Get(0x0202);
  // The family text starts with the base family followed by a comma, so further families come
  // after it.
  EXPECT_EQ(std::string(pango_font_description_get_family(base)).substr(0, 6), "Arial,");
  EXPECT_EQ(pango_font_description_get_size(base), 12 * PANGO_SCALE);
  EXPECT_EQ(pango_font_description_get_size(larger), 14 * PANGO_SCALE);
  EXPECT_EQ(pango_font_description_get_weight(fonts_.Get(0x0004)), PANGO_WEIGHT_BOLD);
  EXPECT_EQ(pango_font_description_get_style(fonts_.Get(0x0001)), PANGO_STYLE_ITALIC);
  // Equal pointers show the pool makes one description per key and returns it again.
  EXPECT_EQ(fonts_.Get(0x0202), larger) << "created once per key";
  BkFontPool before_strings;
  // A pool that has not been given a base uses 11 pt.
  EXPECT_EQ(pango_font_description_get_size(before_strings.Get(0)), 11 * PANGO_SCALE);
}

}  // namespace
