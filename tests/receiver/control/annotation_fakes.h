// Doubles for the annotation overlay's window: a canvas that records the
// strokes drawn on it and a window that runs every task at once on the
// caller's thread, opened by a fake factory that can be told to fail.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/overlay_window.h"

using platform::OverlayCanvas;
using platform::OverlayPoint;
using platform::OverlayRect;

struct DrawnStroke {
  std::array<OverlayPoint, 4> points;
  uint32_t colour;
  int width;
};

class RecordingCanvas : public OverlayCanvas {
 public:
  int Width() const override { return 1920; }
  int Height() const override { return 1080; }
  void StrokeBezier(const OverlayPoint (&points)[4], uint32_t colour, int width) override {
    strokes.push_back({{points[0], points[1], points[2], points[3]}, colour, width});
  }
  void Invalidate(const OverlayRect& rect) override { invalidated.push_back(rect); }
  uint32_t PixelAt(int, int) const override { return 0; }

  std::vector<DrawnStroke> strokes;
  std::vector<OverlayRect> invalidated;
};

class InlineOverlayWindow : public platform::OverlayWindow {
 public:
  explicit InlineOverlayWindow(RecordingCanvas* canvas, unsigned long* kept_above)
      : canvas_(canvas), kept_above_(kept_above) {}
  const char* Name() const override { return "inline"; }
  OverlayRect Desk() const override { return {0, 0, 1920, 1080}; }
  bool Post(Task task) override {
    task(*canvas_);
    return true;
  }
  bool Send(Task task) override { return Post(std::move(task)); }
  void KeepAbove(unsigned long window) override { *kept_above_ = window; }

 private:
  RecordingCanvas* canvas_;
  unsigned long* kept_above_;
};

// Opens InlineOverlayWindows over one canvas; `error` makes it fail.
struct FakeOverlayFactory {
  RecordingCanvas canvas;
  unsigned long kept_above = 0;
  int error = 0;
  int opened = 0;

  std::function<platform::OverlayWindowResult(platform::OverlayClient*)> Opener() {
    return [this](platform::OverlayClient*) {
      platform::OverlayWindowResult result;
      result.error = error;
      result.report = error ? "fake: refused" : "fake";
      if (!error) {
        ++opened;
        result.window = std::make_unique<InlineOverlayWindow>(&canvas, &kept_above);
      }
      return result;
    };
  }
};
