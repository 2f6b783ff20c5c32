// The skin engine on the main window's layout (110), drawn off screen:
//   skin_bench [repetitions, default 50]
// - "build_first_paint": a fresh engine loads strings, skins and styles, the
//   layout is built and laid out, and the whole 650 x 450 view is painted;
//   baseline: painting the layout's two background pictures straight from
//   their files with Cairo (the least a window of this look costs).
// - "hover_repaint": the pointer enters or leaves the close button and only
//   what it marked dirty is painted (goal: under 2 ms); baseline: painting the
//   whole view again.
// One JSON object per figure, medians in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_stats.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_view_impl.h"

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 650, 450);
  cairo_t* cr = cairo_create(surface);
  const BkRect whole{0, 0, 650, 450};

  const double baseline_paint = MedianMs(repetitions, [&] {
    for (const auto& [file, top] : {std::pair{"/141.png", 0}, std::pair{"/140.png", 65}}) {
      cairo_surface_t* image =
          cairo_image_surface_create_from_png((std::string(VP_SKIN_DIR) + file).c_str());
      cairo_set_source_surface(cr, image, 0, top);
      cairo_paint(cr);
      cairo_surface_destroy(image);
    }
    cairo_surface_flush(surface);
  });
  int first_drawn = 0;
  const double build_paint = MedianMs(repetitions, [&] {
    BkEngine engine(VP_SKIN_DIR);
    engine.Init();
    CBkViewImpl view(engine);
    view.LoadLayer(110);
    first_drawn = view.Paint(cr, whole);
    cairo_surface_flush(surface);
  });
  std::printf(
      "{\"bench\":\"skin\",\"figure\":\"build_first_paint\",\"layout\":110,\"ms\":%.3f,"
      "\"elements_drawn\":%d,\"baseline\":\"two background pictures from file\","
      "\"baseline_ms\":%.3f}\n",
      build_paint, first_drawn, baseline_paint);

  BkEngine engine(VP_SKIN_DIR);
  engine.Init();
  CBkViewImpl view(engine);
  BkRect dirty;
  view.SetDirtySink([&](const BkRect& r) { dirty = dirty.Union(r); });
  view.LoadLayer(110);
  view.Paint(cr, whole);
  const double full_repaint = MedianMs(repetitions, [&] {
    view.Paint(cr, whole);
    cairo_surface_flush(surface);
  });
  bool inside = false;
  int hover_drawn = 0;
  BkRect hover_dirty;
  const double hover = MedianMs(repetitions, [&] {
    inside = !inside;
    dirty = {};
    if (inside)
      view.OnMouseMove(612, 34);  // onto the close button
    else
      view.OnMouseMove(400, 300);  // back onto the page
    hover_dirty = dirty;
    hover_drawn = view.Paint(cr, dirty);
    cairo_surface_flush(surface);
  });
  std::printf(
      "{\"bench\":\"skin\",\"figure\":\"hover_repaint\",\"ms\":%.3f,\"elements_drawn\":%d,"
      "\"dirty\":\"%dx%d\",\"goal_ms\":2,\"baseline\":\"whole view painted\","
      "\"baseline_ms\":%.3f}\n",
      hover, hover_drawn, hover_dirty.Width(), hover_dirty.Height(), full_repaint);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
