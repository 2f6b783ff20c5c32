// The value forms of the skin documents: hexadecimal colours and font keys,
// and the position format "pos" with the rectangle it gives inside a parent.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "receiver/ui/skin/bk_types.h"

// A decimal number as atoi reads it: leading digits (with a sign), the rest
// ignored; 0 when there are none.
int LeadingNumber(std::string_view text);

// Up to width hexadecimal digits from the start of text; parsing stops at the
// width or the end, and any character that is not a hexadecimal digit makes
// the whole value 0.
uint32_t ParseHexValue(std::string_view text, size_t width);

// "RRGGBB", red first.
BkColor ParseColor(std::string_view text);

// Font key: four hexadecimal digits as a 16-bit number. Bit 0 italic, bit 1
// underline, bit 2 bold; the high byte, signed, enlarges the base font by that
// many pixels ("0200" two larger, "0202" two larger and underlined).
struct BkFontKey {
  bool italic = false;
  bool underline = false;
  bool bold = false;
  int enlarge = 0;
  uint16_t value = 0;
};
BkFontKey ParseFontKey(std::string_view text);
BkFontKey FontKeyFromValue(uint16_t value);

// One coordinate of "pos": from the start edge (N), back from the end edge
// (-N, "-0" being the end edge itself) or from the centre (|N, |-N).
struct BkPosCoord {
  enum class Anchor { kStart, kEnd, kCenter };
  Anchor anchor = Anchor::kStart;
  int offset = 0;  // signed, in the direction of growing coordinates
  bool operator==(const BkPosCoord&) const = default;
};

// "x,y" places an element and takes its size from elsewhere; "l,t,r,b" fixes
// its four edges. Any other count leaves the position unset.
struct BkPos {
  int count = 0;  // 0 (unset), 2 or 4
  std::array<BkPosCoord, 4> coords{};
};
BkPos ParsePos(std::string_view text);

// "width"/"height": a positive number of pixels, "full" (the parent's
// extent), or anything else (measured from the content).
struct BkExtent {
  enum class Kind { kContent, kPixels, kFull };
  Kind kind = Kind::kContent;
  int pixels = 0;
};
BkExtent ParseExtent(std::string_view text);

// The element's rectangle inside parent. content is the measured size, used
// when an extent is taken from the content. An unset position gives an empty
// rectangle at the parent's origin, unless both extents are "full".
BkRect PlaceRect(const BkPos& pos, const BkRect& parent, BkExtent width, BkExtent height,
                 BkSize content);
