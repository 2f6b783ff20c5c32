#include "annotation_strokes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace annotation {

bool MakeColour(int r, int g, int b, uint32_t* colour) {
  for (int value : {r, g, b})
    if (value < 0 || value > 255) return false;
  if (r == 255 && g == 0 && b == 255) b = 254;
  *colour =
      static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
  return true;
}

int ClampWidth(int width) { return std::clamp(width, kMinWidth, kMaxWidth); }

std::array<OverlayPoint, 4> BezierPoints(OverlayPoint current, OverlayPoint previous,
                                         OverlayPoint next) {
  const int dx = next.x - previous.x, dy = next.y - previous.y;
  return {current, previous, OverlayPoint{previous.x + dx / 3, previous.y + dy / 3},
          OverlayPoint{previous.x + 2 * dx / 3, previous.y + 2 * dy / 3}};
}

namespace {

OverlayPoint Lerp(OverlayPoint a, OverlayPoint b, double t) {
  return {static_cast<int>(a.x + (b.x - a.x) * t), static_cast<int>(a.y + (b.y - a.y) * t)};
}

}  // namespace

OverlayRect CurveBounds(const std::array<OverlayPoint, 4>& p) {
  OverlayRect bounds{INT_MAX, INT_MAX, 0, 0};
  for (int i = 0; i <= 40; ++i) {
    const double t = i * 0.025;
    const OverlayPoint a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
    const OverlayPoint d = Lerp(a, b, t), e = Lerp(b, c, t);
    const OverlayPoint point = Lerp(d, e, t);
    bounds.left = std::min(bounds.left, point.x);
    bounds.top = std::min(bounds.top, point.y);
    bounds.right = std::max(bounds.right, point.x);
    bounds.bottom = std::max(bounds.bottom, point.y);
  }
  return bounds;
}

OverlayPoint ClampInto(OverlayPoint point, const OverlayRect& rect) {
  return {std::clamp(point.x, rect.left, rect.right - 1),
          std::clamp(point.y, rect.top, rect.bottom - 1)};
}

OverlayPoint ScreenPenPoint(uint16_t value1, uint16_t value2,
                            const VPHIDActionProcessor::ScreenMetrics& metrics) {
  const int64_t x = static_cast<int64_t>(value1) * metrics.screen_width / 65535;
  const int64_t y = static_cast<int64_t>(value2) * metrics.screen_height / 65535;
  return {static_cast<int16_t>((x - metrics.virtual_x) & 0xFFFF),
          static_cast<int16_t>((y - metrics.virtual_y) & 0xFFFF)};
}

OverlayPoint SlidePenPoint(uint16_t value1, uint16_t value2, const SlideArea& slide,
                           const VPHIDActionProcessor::ScreenMetrics& metrics) {
  const int x = static_cast<int>(slide.left + (slide.right - slide.left) * (value1 / 65535.0));
  const int y = static_cast<int>(slide.top + (slide.bottom - slide.top) * (value2 / 65535.0));
  return {static_cast<int16_t>((x - metrics.virtual_x) & 0xFFFF),
          static_cast<int16_t>((y - metrics.virtual_y) & 0xFFFF)};
}

uint32_t NormalisedEcho(OverlayPoint point, const OverlayRect& active, int desk_width,
                        int desk_height) {
  const OverlayRect rect = active.IsEmpty() ? OverlayRect{0, 0, desk_width, desk_height} : active;
  const auto normalise = [](int value, int low, int high) -> uint32_t {
    if (high <= low) return 0;
    const float scaled =
        static_cast<float>(value - low) / static_cast<float>(high - low) * 65535.0f;
    return static_cast<uint32_t>(std::clamp(std::trunc(scaled), 0.0f, 65535.0f));
  };
  const uint32_t nx = normalise(point.x, rect.left, rect.right);
  const uint32_t ny = normalise(point.y, rect.top, rect.bottom);
  return ny << 16 | nx;
}

void AnnotationStrokes::Reset() {
  colour_ = kRed;
  width_ = kDefaultWidth;
  in_stroke_ = false;
}

void AnnotationStrokes::PenDown(PenSource source, OverlayPoint point, OverlayCanvas& canvas) {
  Record& record = RecordOf(source);
  record.previous = record.current = point;
  if (!in_stroke_) {
    record.pen_down = true;
    in_stroke_ = true;
    return;
  }
  // A second down without an up in between closes the open stroke there.
  DrawSegment(record, point, canvas);
  in_stroke_ = false;
}

void AnnotationStrokes::PenMove(PenSource source, OverlayPoint point, OverlayCanvas& canvas) {
  Record& record = RecordOf(source);
  DrawSegment(record, point, canvas);
  record.previous = point;
}

void AnnotationStrokes::PenUp(PenSource source, OverlayPoint point, OverlayCanvas& canvas) {
  Record& record = RecordOf(source);
  record.pen_down = false;
  DrawSegment(record, point, canvas);
  in_stroke_ = false;
}

void AnnotationStrokes::DrawSegment(Record& record, OverlayPoint next, OverlayCanvas& canvas) {
  OverlayPoint current = record.current, previous = record.previous;
  if (!active_.IsEmpty()) {
    current = ClampInto(current, active_);
    previous = ClampInto(previous, active_);
    next = ClampInto(next, active_);
  }
  const std::array<OverlayPoint, 4> points = BezierPoints(current, previous, next);
  const OverlayPoint curve[4] = {points[0], points[1], points[2], points[3]};
  canvas.StrokeBezier(curve, colour_, width_);
  // The whole pen around the curve: twice the width on every side covers
  // the caps whatever the control points' pull.
  const OverlayRect bounds = CurveBounds(points);
  const int margin = 2 * width_;
  canvas.Invalidate({std::max(0, bounds.left - margin), std::max(0, bounds.top - margin),
                     std::min(canvas.Width(), bounds.right + margin),
                     std::min(canvas.Height(), bounds.bottom + margin)});
  record.current = points[3];
}

}  // namespace annotation
