// The strokes of the annotation overlay: where a pen point lands, how a
// stroke is smoothed, which part of the image it touches, and how a local
// point is reported to the controlling device. No window here: the strokes
// draw on an OverlayCanvas (the real image, or a recorder in tests).
//
// Smoothing: each move draws a cubic Bézier segment from the current point C
// through the previous input point P towards the new point N, with the
// control points
//   B0 = C,  B1 = P,  B2 = P + (N - P) / 3,  B3 = P + 2 (N - P) / 3
// (integer arithmetic, division truncating toward zero); B3 becomes the new
// current point, so the last third of every move is drawn by the next move
// or by the pen up.
#pragma once

#include <array>
#include <cstdint>

#include "common/hid_action_processor.h"
#include "common/presenter_pointer.h"
#include "platform/overlay_window.h"

using platform::OverlayCanvas;
using platform::OverlayPoint;
using platform::OverlayRect;

namespace annotation {

inline constexpr uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
inline constexpr int kDefaultWidth = 8;
inline constexpr int kEraserWidth = 25;
inline constexpr int kMinWidth = 1, kMaxWidth = 100;
inline constexpr int kErrorColour = -10021;

// Pen actions, the low nibble of classes 0xD0 and 0xE0 (and of the echo 0xD1..0xD3).
inline constexpr int kPenDown = 1, kPenMove = 2, kPenUp = 3;

// The colour of r, g, b as 0x00BBGGRR; false (nothing stored) when a value is
// outside 0..255. (255, 0, 255) is the transparency key and becomes
// (255, 0, 254), so that a stroke never vanishes.
bool MakeColour(int r, int g, int b, uint32_t* colour);
int ClampWidth(int width);

std::array<OverlayPoint, 4> BezierPoints(OverlayPoint current, OverlayPoint previous,
                                         OverlayPoint next);
// The curve's extent, from 41 points (t = 0, 0.025 ... 1) evaluated by
// repeated linear interpolation that truncates to whole pixels at every step.
OverlayRect CurveBounds(const std::array<OverlayPoint, 4>& points);
OverlayPoint ClampInto(OverlayPoint point, const OverlayRect& rect);

// A device's pen point (values 0..65535) in overlay coordinates. Class 0xD0
// spans the primary screen, class 0xE0 the slide rectangle; both move by the
// virtual desk's origin. The result wraps to 16 bits as the drawing window
// reads it.
OverlayPoint ScreenPenPoint(uint16_t value1, uint16_t value2,
                            const VPHIDActionProcessor::ScreenMetrics& metrics);
OverlayPoint SlidePenPoint(uint16_t value1, uint16_t value2, const SlideArea& slide,
                           const VPHIDActionProcessor::ScreenMetrics& metrics);

// A local point normalised to 0..65535 against the active rectangle (the
// desk of desk_width x desk_height when the rectangle is empty), packed as
// (ny << 16) | nx.
uint32_t NormalisedEcho(OverlayPoint point, const OverlayRect& active, int desk_width,
                        int desk_height);

enum class PenSource { kLocal, kDevice };

// Colour, width, the active rectangle and the two sources' stroke records.
// Used by one thread at a time (the overlay's window thread while it runs).
class AnnotationStrokes {
 public:
  // Red, width 8, the next pen down starts a stroke.
  void Reset();
  void SetColour(uint32_t colour) { colour_ = colour; }
  void SetWidth(int width) { width_ = ClampWidth(width); }
  void SetActiveRect(const OverlayRect& rect) { active_ = rect; }
  uint32_t Colour() const { return colour_; }
  int Width() const { return width_; }
  const OverlayRect& ActiveRect() const { return active_; }

  void PenDown(PenSource source, OverlayPoint point, OverlayCanvas& canvas);
  // A move draws whether the pen is down or not.
  void PenMove(PenSource source, OverlayPoint point, OverlayCanvas& canvas);
  void PenUp(PenSource source, OverlayPoint point, OverlayCanvas& canvas);

 private:
  struct Record {
    OverlayPoint previous, current;
    bool pen_down = false;
  };

  void DrawSegment(Record& record, OverlayPoint next, OverlayCanvas& canvas);
  Record& RecordOf(PenSource source) { return source == PenSource::kLocal ? local_ : device_; }

  uint32_t colour_ = kRed;
  int width_ = kDefaultWidth;
  bool in_stroke_ = false;  // stroke phase 2: a pen down opened a stroke
  OverlayRect active_;
  Record local_, device_;
};

}  // namespace annotation
