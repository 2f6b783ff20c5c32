#include "annotation_overlay.h"

#include "common/debug_log.h"

using namespace annotation;

AnnotationOverlay::AnnotationOverlay(EchoFunction echo, Opener opener)
    : echo_(std::move(echo)),
      opener_(opener ? std::move(opener) : Opener(platform::OpenOverlayWindow)) {}

AnnotationOverlay::~AnnotationOverlay() { Stop(); }

void AnnotationOverlay::SetOpener(Opener opener) {
  std::lock_guard order(lifecycle_);
  opener_ = std::move(opener);
}

int AnnotationOverlay::Start() {
  std::lock_guard order(lifecycle_);
  std::lock_guard hold(lock_);
  if (window_) {
    window_->KeepAbove(0);
    window_->Post([this](OverlayCanvas&) {
      const OverlayRect active = strokes_.ActiveRect();
      strokes_.Reset();
      strokes_.SetActiveRect(active);
    });
    return 0;
  }
  strokes_.Reset();
  platform::OverlayWindowResult opened = opener_(this);
  VPLog("%s", opened.report.c_str());
  if (opened.error != 0) return opened.error;
  window_ = std::move(opened.window);
  return 0;
}

void AnnotationOverlay::Stop() {
  std::lock_guard order(lifecycle_);
  std::unique_ptr<platform::OverlayWindow> closing;
  {
    std::lock_guard hold(lock_);
    closing = std::move(window_);
  }
  // Joined outside lock_: setters and pen points that arrive meanwhile find
  // the overlay stopped instead of waiting for the windows to go.
  closing.reset();
}

bool AnnotationOverlay::IsRunning() {
  std::lock_guard hold(lock_);
  return window_ != nullptr;
}

void AnnotationOverlay::Apply(std::function<void(AnnotationStrokes&)> change) {
  std::lock_guard order(lifecycle_);  // a closing window thread may still use the strokes
  std::lock_guard hold(lock_);
  if (!window_) {
    change(strokes_);
    return;
  }
  window_->Post([this, change = std::move(change)](OverlayCanvas&) { change(strokes_); });
}

int AnnotationOverlay::SetColour(int r, int g, int b) {
  uint32_t colour = 0;
  if (!MakeColour(r, g, b, &colour)) return kErrorColour;
  Apply([colour](AnnotationStrokes& strokes) {
    strokes.SetColour(colour);
    strokes.SetWidth(kDefaultWidth);
  });
  return 0;
}

void AnnotationOverlay::SetEraser() {
  Apply([](AnnotationStrokes& strokes) {
    strokes.SetColour(platform::kOverlayKeyColour);
    strokes.SetWidth(kEraserWidth);
  });
}

int AnnotationOverlay::SetWidth(int width) {
  Apply([width](AnnotationStrokes& strokes) { strokes.SetWidth(width); });
  return 0;
}

void AnnotationOverlay::SetActiveRect(const OverlayRect& rect) {
  Apply([rect](AnnotationStrokes& strokes) { strokes.SetActiveRect(rect); });
}

void AnnotationOverlay::DevicePen(int action, OverlayPoint point) {
  std::lock_guard hold(lock_);
  if (!window_) return;
  window_->Post([this, action, point](OverlayCanvas& canvas) {
    if (action == kPenDown) strokes_.PenDown(PenSource::kDevice, point, canvas);
    if (action == kPenMove) strokes_.PenMove(PenSource::kDevice, point, canvas);
    if (action == kPenUp) strokes_.PenUp(PenSource::kDevice, point, canvas);
  });
}

void AnnotationOverlay::KeepAbove(unsigned long window) {
  std::lock_guard hold(lock_);
  if (window_) window_->KeepAbove(window);
}

bool AnnotationOverlay::Inspect(
    const std::function<void(const OverlayCanvas&, const AnnotationStrokes&)>& task) {
  std::lock_guard hold(lock_);
  if (!window_) return false;
  return window_->Send([this, &task](OverlayCanvas& canvas) { task(canvas, strokes_); });
}

OverlayRect AnnotationOverlay::Desk() {
  std::lock_guard hold(lock_);
  return window_ ? window_->Desk() : OverlayRect{};
}

const char* AnnotationOverlay::BackendName() {
  std::lock_guard hold(lock_);
  return window_ ? window_->Name() : "";
}

void AnnotationOverlay::OnLocalPointer(platform::OverlayPointer kind, OverlayPoint point,
                                       OverlayCanvas& canvas) {
  int action = kPenMove;
  if (kind == platform::OverlayPointer::kDown) {
    strokes_.PenDown(PenSource::kLocal, point, canvas);
    action = kPenDown;
  } else if (kind == platform::OverlayPointer::kMove) {
    strokes_.PenMove(PenSource::kLocal, point, canvas);
  } else {
    strokes_.PenUp(PenSource::kLocal, point, canvas);
    action = kPenUp;
  }
  if (echo_)
    echo_(action, NormalisedEcho(point, strokes_.ActiveRect(), canvas.Width(), canvas.Height()));
}
