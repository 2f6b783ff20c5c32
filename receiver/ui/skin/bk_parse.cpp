/*
 * Turns the skin documents' attribute text into values: hexadecimal colours and font keys, and the
 * "pos" format with its width and height extents. ParsePos splits a position into anchored
 * coordinates, and PlaceRect later resolves them against a parent rectangle, either fixing all
 * four edges or placing the top-left corner and taking the size from the extents. None of the
 * functions keep state.
 */
#include "receiver/ui/skin/bk_parse.h"

#include <charconv>
#include <string>
#include <vector>

// from_chars leaves value untouched when it finds no digits or the number is out of range, so both
// cases give 0; "12px" gives 12.
int LeadingNumber(std::string_view s) {
  int value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// Digits build up most significant first: "1A" with width 6 gives 1*16+10 = 26. Characters past
// the width are never read, so "FF00FF99" with width 6 gives 0xFF00FF.
uint32_t ParseHexValue(std::string_view text, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < text.size() && i < width; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    // One bad digit inside the width throws away everything read so far: "12G4" gives 0, not 0x12.
    if (digit < 0) return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// The value is read as 0xRRGGBB, so a short text such as "FF" becomes 0x0000FF, which is blue.
BkColor ParseColor(std::string_view text) { return ParseHexValue(text, 6); }

BkFontKey ParseFontKey(std::string_view text) {
  return FontKeyFromValue(static_cast<uint16_t>(ParseHexValue(text, 4)));
}

// For example, 0x0205 sets italic (bit 0) and bold (bit 2), and its high byte enlarges the font by
// 2. The int8_t cast makes a high byte of 0xFE mean -2.
BkFontKey FontKeyFromValue(uint16_t value) {
  BkFontKey key;
  key.value = value;
  key.italic = key.value & 0x1;
  key.underline = key.value & 0x2;
  key.bold = key.value & 0x4;
  key.enlarge = static_cast<int8_t>(key.value >> 8);
  return key;
}

namespace {

// Only spaces and tabs are stripped, not other whitespace.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A leading "-" selects the end anchor even when the number is zero, so "-0" is the end edge
// itself. "|-5" is five before the centre.
BkPosCoord ParseCoord(std::string_view text) {
  text = Trim(text);
  BkPosCoord coord;
  if (!text.empty() && text.front() == '|') {
    coord.anchor = BkPosCoord::Anchor::kCenter;
    text.remove_prefix(1);
    bool minus = !text.empty() && text.front() == '-';
    if (minus) text.remove_prefix(1);
    coord.offset = minus ? -LeadingNumber(text) : LeadingNumber(text);
  } else if (!text.empty() && text.front() == '-') {
    coord.anchor = BkPosCoord::Anchor::kEnd;
    text.remove_prefix(1);
    // On an edge range 0..200, "-10" is stored as offset -10 from the end and resolves to 190.
    coord.offset = -LeadingNumber(text);
  } else {
    coord.offset = LeadingNumber(text);
  }
  return coord;
}

// The centre uses integer division: on 0..201 the centre is 100, so "|-5" gives 95.
int Resolve(const BkPosCoord& c, int start, int end) {
  switch (c.anchor) {
    case BkPosCoord::Anchor::kStart:
      return start + c.offset;
    case BkPosCoord::Anchor::kEnd:
      return end + c.offset;
    case BkPosCoord::Anchor::kCenter:
      return (start + end) / 2 + c.offset;
  }
  return start;
}

int Extent(BkExtent extent, int parent_extent, int content) {
  switch (extent.kind) {
    case BkExtent::Kind::kPixels:
      return extent.pixels;
    case BkExtent::Kind::kFull:
      return parent_extent;
    case BkExtent::Kind::kContent:
      return content;
  }
  return content;
}

}  // namespace

// Every comma starts a new part, and empty parts are kept: "10,,20" has three parts and leaves the
// position unset, while an empty part in a valid count parses as offset 0 from the start.
BkPos ParsePos(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // When no comma is left, npos as the count takes the rest of the text.
    parts.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  BkPos pos;
  if (parts.size() != 2 && parts.size() != 4) return pos;
  pos.count = static_cast<int>(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) pos.coords[i] = ParseCoord(parts[i]);
  return pos;
}

// Only text that is all digits after trimming counts as pixels: "120" gives 120, while "120px",
// "0" and "-5" fall back to the content size.
BkExtent ParseExtent(std::string_view text) {
  text = Trim(text);
  if (text == "full") return {BkExtent::Kind::kFull, 0};
  int pixels = LeadingNumber(text);
  if (pixels > 0 && text.find_first_not_of("0123456789") == std::string_view::npos)
    return {BkExtent::Kind::kPixels, pixels};
  return {};
}

// With pos "10,-30" in parent 0,0,200,100, a width of 50 pixels and a content height of 20, left
// is 10 and top is 100-30 = 70, giving 10,70,60,90. With four coordinates the extents are ignored.
BkRect PlaceRect(const BkPos& pos, const BkRect& parent, BkExtent width, BkExtent height,
                 BkSize content) {
  if (pos.count == 4) {
    return {Resolve(pos.coords[0], parent.left, parent.right),
            Resolve(pos.coords[1], parent.top, parent.bottom),
            Resolve(pos.coords[2], parent.left, parent.right),
            Resolve(pos.coords[3], parent.top, parent.bottom)};
  }
  if (pos.count == 2) {
    int left = Resolve(pos.coords[0], parent.left, parent.right);
    int top = Resolve(pos.coords[1], parent.top, parent.bottom);
    return {left, top, left + Extent(width, parent.Width(), content.width),
            top + Extent(height, parent.Height(), content.height)};
  }
  // Without a position, both extents must be "full" for the element to fill its parent; otherwise
  // it is empty.
  if (width.kind == BkExtent::Kind::kFull && height.kind == BkExtent::Kind::kFull) return parent;
  return {parent.left, parent.top, parent.left, parent.top};
}
