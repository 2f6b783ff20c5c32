// Geometry and values shared by the skin engine's documents, layout and
// drawing. Rectangles are in view pixels, right and bottom exclusive.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

struct BkRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool Intersects(const BkRect& o) const {
    return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
  }
  BkRect Intersect(const BkRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  BkRect Union(const BkRect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  bool operator==(const BkRect&) const = default;
};

struct BkSize {
  int width = 0, height = 0;
  bool operator==(const BkSize&) const = default;
};

// 0xRRGGBB.
using BkColor = uint32_t;

// Drawing state of an element, and the index of its state image.
enum class BkState { kNormal = 0, kHover = 1, kPushed = 2, kDisabled = 3 };

// DrawText format flags that "textmode" names.
namespace bktext {
inline constexpr unsigned kCenter = 0x01;
inline constexpr unsigned kRight = 0x02;
inline constexpr unsigned kVCenter = 0x04;
inline constexpr unsigned kBottom = 0x08;
inline constexpr unsigned kWordBreak = 0x10;
inline constexpr unsigned kSingleLine = 0x20;
inline constexpr unsigned kEndEllipsis = 0x8000;
}  // namespace bktext
