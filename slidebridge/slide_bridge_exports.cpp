// The library's plain-C exports: each forwards to the process-wide bridge
// over the office connection, or to the event monitor with its own.
//
// The objects live until the process ends and are never freed (the library
// is never unloaded): the UNO runtime's threads may still call into them
// while the process exits.
#include <memory>
#include <mutex>

#include "common/debug_log.h"
#include "slide_bridge.h"
#include "slide_event_monitor.h"
#include "uno_slide_app.h"

#define SLIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library logs through a debug log of its own, to the same port as the
// program that loaded it.
void StartLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (DebugLog::Process() == nullptr) DebugLog::StartProcessLog();
  });
}

SlideBridge& Bridge() {
  StartLog();
  static SlideBridge* bridge = new SlideBridge(*new UnoSlideApp());
  return *bridge;
}

std::mutex monitor_lock;
std::shared_ptr<SlideEventMonitor> monitor;

std::shared_ptr<SlideEventMonitor> CurrentMonitor() {
  std::lock_guard hold(monitor_lock);
  return monitor;
}

int StopMonitor() {
  std::shared_ptr<SlideEventMonitor> stopping;
  {
    std::lock_guard hold(monitor_lock);
    stopping.swap(monitor);
  }
  // Outside the lock: the callback may be asking the monitor for the page.
  if (stopping) stopping->Stop();
  return 1;
}

}  // namespace

SLIDE_EXPORT int initOle() {
  StartLog();
  return UnoSlideApp::StartUnoRuntime() ? 0 : -1;
}
SLIDE_EXPORT int uninitOle() { return 0; }
SLIDE_EXPORT int InitConnectionPoint() { return 0; }
SLIDE_EXPORT int UninitConnectionPoint() { return 0; }

SLIDE_EXPORT int StartSlideShow() { return Bridge().StartSlideShow(); }
SLIDE_EXPORT int StopSlideShow() { return Bridge().StopSlideShow(); }
SLIDE_EXPORT int NextSlide() { return Bridge().NextSlide(); }
SLIDE_EXPORT int PrevSlide() { return Bridge().PrevSlide(); }
SLIDE_EXPORT int JumpToSlide(int page) { return Bridge().JumpToSlide(page); }
SLIDE_EXPORT int SetBlackScreen(int black) { return Bridge().SetBlackScreen(black); }
SLIDE_EXPORT int GetSlideCount() { return Bridge().GetSlideCount(); }
SLIDE_EXPORT int GetCurrentSlideNum() { return Bridge().GetCurrentSlideNum(); }
SLIDE_EXPORT int GetFileName(char16_t* name) { return Bridge().GetFileName(name); }
SLIDE_EXPORT int GetIsFullScreen() { return Bridge().GetIsFullScreen(); }
SLIDE_EXPORT int GetIsBlackScreen() { return Bridge().GetIsBlackScreen(); }
SLIDE_EXPORT int GetSlideShowUID(char* identity) { return Bridge().GetSlideShowUID(identity); }
SLIDE_EXPORT int ResetUUID() { return Bridge().ResetUUID(); }
SLIDE_EXPORT int GetSlideAspectRadio(double* ratio) { return Bridge().GetSlideAspectRadio(ratio); }
SLIDE_EXPORT int ExtractSlideThumbnails(const char16_t* folder, int page, int width, int height,
                                        char* identity, int* size) {
  return Bridge().ExtractSlideThumbnails(folder, page, width, height, identity, size);
}
SLIDE_EXPORT int ActiveSlideShowWindow() { return Bridge().ActiveSlideShowWindow(); }
SLIDE_EXPORT int DrawLine(int x1, int y1, int x2, int y2) {
  return Bridge().DrawLine(x1, y1, x2, y2);
}
SLIDE_EXPORT int TestMethod() { return Bridge().TestMethod(); }
SLIDE_EXPORT int GetSlideShowWindowRect(int* left, int* top, int* right, int* bottom) {
  return Bridge().GetSlideShowWindowRect(left, top, right, bottom);
}

SLIDE_EXPORT int StartPPTMonitor(PPTCallBackfunc* callback) {
  StartLog();
  if (callback == nullptr) return SlideEventMonitor::kNullCallback;
  StopMonitor();
  auto started = std::make_shared<SlideEventMonitor>(std::make_unique<UnoSlideApp>());
  int result = started->Start(callback);
  if (result == SlideEventMonitor::kConnected) {
    std::lock_guard hold(monitor_lock);
    monitor = started;
  }
  return result;
}
SLIDE_EXPORT int StopPPTMonitor() { return StopMonitor(); }
SLIDE_EXPORT int GetCurrentSlidePage() {
  auto current = CurrentMonitor();
  return current ? current->GetCurrentSlidePage() : 0;
}
SLIDE_EXPORT int Get_SlideIsFullScreen() {
  auto current = CurrentMonitor();
  return current ? current->GetSlideIsFullScreen() : 0;
}
