// Watches the office's slide show for the caller's PPTCallBackfunc, over a
// connection of its own: show begin and end are seen by polling every 100 ms
// on the monitor's thread (the office sends no document event for them), slide
// changes come from the show's own listener on a thread of the connection,
// and from the poll when the slide moved without the listener saying so. A
// show's begin is followed by one slide change, its first slide.
//
// Calls to the callback end before Stop (or the destructor) returns; the
// callback is never destroyed here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "slide_app.h"

class SlideEventMonitor {
 public:
  using LogSink = std::function<void(std::string_view)>;
  static constexpr int kPollMs = 100;

  // Results of Start.
  static constexpr int kConnected = 1;
  static constexpr int kNullCallback = 0;
  static constexpr int kNoOffice = 3;

  SlideEventMonitor(std::unique_ptr<SlideApp> app, LogSink log = nullptr);
  SlideEventMonitor(const SlideEventMonitor&) = delete;
  SlideEventMonitor& operator=(const SlideEventMonitor&) = delete;
  ~SlideEventMonitor() { Stop(); }

  int Start(PPTCallBackfunc* callback);
  void Stop();

  // Through the monitor's own connection: the 1-based slide on show (1 when
  // none or on failure), and 1 while a show runs.
  int GetCurrentSlidePage();
  int GetSlideIsFullScreen();

 private:
  void Watch();
  void PollLoop(bool running, int index);

  std::unique_ptr<SlideApp> app_;
  LogSink log_;
  PPTCallBackfunc* callback_ = nullptr;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> heard_change_{false};  // the listener spoke since the last poll
  std::thread poller_;
};
