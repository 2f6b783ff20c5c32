// The drawing over the PC's screen: the overlay windows (platform's
// OverlayWindow, opened by its factory) and the strokes drawn on them by the
// device's pen and by the PC's own pointer. Local strokes are echoed through
// the echo function, on the overlay's window thread.
//
// Threads: Start, Stop and the setters may come from any thread (commands on
// the packet-processing thread, the toolbar's stop on the main thread, a
// disconnection on the client list's); they are serialised here. Strokes,
// colour and width live on the window thread while the overlay runs, so
// setters and device points are posted there in the order they arrive.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "annotation_strokes.h"
#include "platform/overlay_window.h"

class AnnotationOverlay : public platform::OverlayClient {
 public:
  // A local pen event: kPenDown, kPenMove or kPenUp and the point packed as
  // (ny << 16) | nx, normalised against the active rectangle.
  using EchoFunction = std::function<void(int action, uint32_t packed)>;
  using Opener = std::function<platform::OverlayWindowResult(platform::OverlayClient*)>;

  // opener defaults to the platform's factory (platform::OpenOverlayWindow).
  explicit AnnotationOverlay(EchoFunction echo, Opener opener = {});
  ~AnnotationOverlay() override;
  AnnotationOverlay(const AnnotationOverlay&) = delete;
  AnnotationOverlay& operator=(const AnnotationOverlay&) = delete;

  // Replaces the window factory; before the first Start (the receiver
  // without windows refuses every overlay this way).
  void SetOpener(Opener opener);

  // Opens the windows (colour red, width 8) and forgets the toolbar window.
  // 0, or -10019 / -10020 (OverlayWindow's errors) when nothing opened. When
  // already running no second overlay opens: colour and width are reset.
  int Start();
  // Closes the windows and loses the drawing; waits until they are gone.
  void Stop();
  bool IsRunning();

  // 0, or -10021 with the colour unchanged when a value lies outside 0..255.
  // The width goes back to 8.
  int SetColour(int r, int g, int b);
  // The eraser: the transparency key at width 25.
  void SetEraser();
  // Limited to 1..100. 0.
  int SetWidth(int width);
  void SetActiveRect(const OverlayRect& rect);
  // A device pen action (kPenDown, kPenMove, kPenUp) at an overlay point;
  // nothing while stopped.
  void DevicePen(int action, OverlayPoint point);
  // Keeps the toolbar's window above the overlay (0 forgets it).
  void KeepAbove(unsigned long window);

  // Runs task on the window thread and waits for it; false while stopped.
  // For tests and benchmarks that look at the image.
  bool Inspect(
      const std::function<void(const OverlayCanvas&, const annotation::AnnotationStrokes&)>& task);
  // The desk the windows cover (screen coordinates); empty while stopped.
  OverlayRect Desk();
  // The window backend in use ("ARGB", "Shape"); "" while stopped.
  const char* BackendName();

  void OnLocalPointer(platform::OverlayPointer kind, OverlayPoint point,
                      OverlayCanvas& canvas) override;

 private:
  // Runs change on the strokes: on the window thread while running (after
  // everything posted before), here while stopped.
  void Apply(std::function<void(annotation::AnnotationStrokes&)> change);

  const EchoFunction echo_;
  Opener opener_;  // guarded by lifecycle_
  std::mutex lifecycle_;  // one Start or Stop at a time, the windows' thread joined inside
  std::mutex lock_;       // guards window_ and, while stopped, strokes_
  std::unique_ptr<platform::OverlayWindow> window_;
  annotation::AnnotationStrokes strokes_;
};
