/*
 * Table-driven checks of the skin parsers. ParseColor reads hex colours, ParseFontKey splits a
 * four-digit key into style bits and an enlargement, and ParsePos and ParseExtent read positions
 * and sizes. PlaceRect combines a parsed position, a width, a height and a content size into a
 * rectangle inside a parent, using left, top, right, bottom coordinates.
 */
#include "receiver/ui/skin/bk_parse.h"

#include <gtest/gtest.h>

namespace {

TEST(BkParseTest, ColoursAreSixDigitsRedFirstAndInvalidDigitsGiveZero) {
  // Up to six hex digits are read as one number: "FBFCFD12" keeps only "FBFCFD", and "0F" stays
  // 0x0F rather than being widened. Any character that is not a hex digit, a leading '#' or a
  // leading space makes the whole colour 0.
  const std::pair<const char*, BkColor> cases[] = {
      {"FF0000", 0xFF0000},   {"3064a5", 0x3064A5}, {"CCCCCC", 0xCCCCCC},
      {"FBFCFD12", 0xFBFCFD}, {"0F", 0x0F},         {"", 0},
      {"12G456", 0},          {"#FFFFFF", 0},       {" 00000", 0},
  };
  for (const auto& [text, color] : cases) EXPECT_EQ(ParseColor(text), color) << text;
}

TEST(BkParseTest, FontKeysGiveStyleBitsAndEnlargement) {
  struct Case {
    const char* text;
    bool italic, underline, bold;
    int enlarge;
  };
  // The high byte is a signed enlargement, so FE gives -2. The low byte holds the style bits: 1
  // italic, 2 underline, 4 bold, so "0202" is underlined and enlarged by 2.
  const Case cases[] = {
      {"0000", false, false, false, 0}, {"0200", false, false, false, 2},
      {"0202", false, true, false, 2},  {"0400", false, false, false, 4},
      {"0007", true, true, true, 0},    {"FE00", false, false, false, -2},
      {"02x2", false, false, false, 0},  // an invalid digit makes the key 0
  };
  for (const Case& c : cases) {
    BkFontKey key = ParseFontKey(c.text);
    EXPECT_EQ(key.italic, c.italic) << c.text;
    EXPECT_EQ(key.underline, c.underline) << c.text;
    EXPECT_EQ(key.bold, c.bold) << c.text;
    EXPECT_EQ(key.enlarge, c.enlarge) << c.text;
  }
}

TEST(BkParseTest, PositionFormsInsideParents) {
  struct Case {
    const char* pos;
    BkRect parent;
    const char* width;
    const char* height;
    BkSize content;
    BkRect expected;
  };
  const BkRect header{0, 0, 650, 65};
  const BkRect body{0, 65, 650, 450};
  const BkRect page{198, 65, 648, 450};
  // Traced through the cases: "20,20" in page gives 198+20, 65+20, plus the 60x14 content size.
  // "-48,24" gives 650-48 = 602. "-165,5,-20,150" gives 648-165 = 483, 65+5 = 70, 648-20 = 628,
  // 65+150 = 215. A leading "|" measures from the centre, which is 100,50 in a 200x100 parent.
  const Case cases[] = {
      // Absolute, two values: the size from the content.
      {"20,20", page, "", "", {60, 14}, {218, 85, 278, 99}},
      // Negative from the right: 48 pixels left of the right edge.
      {"-48,24", header, "", "", {20, 20}, {602, 24, 622, 44}},
      // Four values, "-0" being the right or bottom edge itself.
      {"2,0,198,-0", {0, 0, 650, 385}, "", "", {}, {2, 0, 198, 385}},
      {"0,0,-0,-0", page, "", "", {}, page},
      {"198,0,-2,-0", body, "", "", {}, {198, 65, 648, 450}},
      {"-165,5,-20,150", page, "", "", {}, {483, 70, 628, 215}},
      // From the centre.
      {"|-50,|10,|50,-0", {0, 0, 200, 100}, "", "", {}, {50, 60, 150, 100}},
      // Sizes given as pixels or "full".
      {"10,10", {0, 0, 300, 200}, "40", "full", {5, 5}, {10, 10, 50, 210}},
      {"10,10", {0, 0, 300, 200}, "auto", "-5", {30, 12}, {10, 10, 40, 22}},
      // Three values leave the element unplaced.
      {"1,2,3", page, "", "", {10, 10}, {198, 65, 198, 65}},
      {"", page, "full", "full", {}, page},
  };
  for (const Case& c : cases) {
    BkRect got = PlaceRect(ParsePos(c.pos), c.parent, ParseExtent(c.width), ParseExtent(c.height),
                           c.content);
    EXPECT_EQ(got, c.expected) << c.pos << " got " << got.left << "," << got.top << "," << got.right
                               << "," << got.bottom;
  }
}

TEST(BkParseTest, CoordinateAnchors) {
  // "-0" anchors to the end, a leading "|" anchors to the centre with its signed offset, and a
  // plain number anchors to the start.
  BkPos pos = ParsePos("-0,|-3,12,|4");
  ASSERT_EQ(pos.count, 4);
  EXPECT_EQ(pos.coords[0], (BkPosCoord{BkPosCoord::Anchor::kEnd, 0}));
  EXPECT_EQ(pos.coords[1], (BkPosCoord{BkPosCoord::Anchor::kCenter, -3}));
  EXPECT_EQ(pos.coords[2], (BkPosCoord{BkPosCoord::Anchor::kStart, 12}));
  EXPECT_EQ(pos.coords[3], (BkPosCoord{BkPosCoord::Anchor::kCenter, 4}));
  // Only two or four values are accepted. Any other count gives a position with count 0.
  EXPECT_EQ(ParsePos("1,2,3,4,5").count, 0);
  EXPECT_EQ(ParsePos("7").count, 0);
}

}  // namespace
