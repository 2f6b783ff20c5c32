#include "slide_event_monitor.h"

#include <chrono>
#include <cstdio>

#include "common/debug_log.h"

SlideEventMonitor::SlideEventMonitor(std::unique_ptr<SlideApp> app, LogSink log)
    : app_(std::move(app)), log_(std::move(log)) {
  if (!log_) log_ = [](std::string_view line) { VPLogText(line); };
}

int SlideEventMonitor::Start(PPTCallBackfunc* callback) {
  if (callback == nullptr) return kNullCallback;
  Stop();
  if (!app_->IsInstalled()) return kNoOffice;
  {
    std::lock_guard hold(lock_);
    stopping_ = false;
    callback_ = callback;
  }
  // A show already running now is watched but not reported as begun.
  ShowFacts show;
  bool running = app_->GetShow(&show) == kSlideOk;
  log_(running ? "SlideBridge: monitor started during a show" : "SlideBridge: monitor started");
  if (running) Watch();
  poller_ = std::thread(&SlideEventMonitor::PollLoop, this, running, running ? show.index : -1);
  return kConnected;
}

void SlideEventMonitor::Stop() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (poller_.joinable()) poller_.join();
  // Waits for a slide change being reported at this moment.
  app_->WatchSlideChanges(nullptr);
  callback_ = nullptr;
}

void SlideEventMonitor::Watch() {
  PPTCallBackfunc* callback = callback_;
  heard_change_ = false;
  int result = app_->WatchSlideChanges([this, callback] {
    heard_change_ = true;
    callback->OnSlideShowNextSlide();
  });
  if (result != kSlideOk) log_("SlideBridge: cannot listen to the show; its changes come from the poll");
}

void SlideEventMonitor::PollLoop(bool running, int index) {
  ShowFacts show;
  PPTCallBackfunc* callback = callback_;
  std::unique_lock hold(lock_);
  while (!wake_.wait_for(hold, std::chrono::milliseconds(kPollMs), [this] { return stopping_; })) {
    hold.unlock();
    bool now = app_->GetShow(&show) == kSlideOk;
    if (now && !running) {
      log_("SlideBridge: a slide show began");
      callback->OnSlideShowBegin();
      Watch();
      // The first slide coming on counts as a slide shown, as in the
      // office's own event order: a caller that stops reporting changes at
      // a begin (until the next slide shown) must not lose the first change
      // made after it.
      callback->OnSlideShowNextSlide();
    } else if (!now && running) {
      log_("SlideBridge: the slide show ended");
      app_->WatchSlideChanges(nullptr);
      callback->OnSlideShowEnd();
    } else if (now && show.index != index && !heard_change_.exchange(false)) {
      // The slide moved and the show's listener said nothing: the office
      // has been seen to stop calling a listener added to a show that
      // followed another one. The poll reports the change and listens anew.
      log_("SlideBridge: slide change seen by polling; listening to the show again");
      callback->OnSlideShowNextSlide();
      Watch();
    }
    if (now) index = show.index;
    running = now;
    hold.lock();
  }
}

int SlideEventMonitor::GetCurrentSlidePage() {
  log_("msppt.dll PPTEventMonitor::GetCurrentSlidePage() begin");
  ShowFacts show;
  if (app_->GetShow(&show) != kSlideOk) {
    log_("OLE Error:-1 -- no slide show");
    log_("msppt.dll PPTEventMonitor::GetCurrentSlidePage() erro end CurrentSlidePage=1");
    return 1;
  }
  char line[128];
  snprintf(line, sizeof line,
           "msppt.dll PPTEventMonitor::GetCurrentSlidePage() end =CurrentSlidePage=%d",
           show.index + 1);
  log_(line);
  return show.index + 1;
}

int SlideEventMonitor::GetSlideIsFullScreen() {
  log_("msppt.dll PPTEventMonitor::Get_SlideIsFullScreen() begin");
  ShowFacts show;
  int result = app_->GetShow(&show) == kSlideOk ? 1 : 0;
  char line[128];
  snprintf(line, sizeof line, "msppt.dll PPTEventMonitor::Get_SlideIsFullScreen() end ret=%d",
           result);
  log_(line);
  return result;
}
