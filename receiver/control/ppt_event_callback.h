// The presenter's side of the slide-show event monitor: reports to every
// paired device when a show begins or ends at the PC, and when the slide
// changes there, at most once a second.
//
// Threads: the monitor calls the three notifications from its own threads;
// the callback's worker sends the slide-change reports. Destruction stops the
// worker and waits for it, so no report outlives the callback.
#pragma once

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "common/slide_bridge_api.h"
#include "slide_bridge_calls.h"

// Shared by the processor's commands and the callback.
struct PresenterGates {
  std::atomic<int> monitor_running{0};
  // Cleared by a start command (the device knows), set by every show begin and end.
  std::atomic<uint8_t> begin_report{1};
  // Cleared by the step and go-to commands (their reply told the device) and
  // by a show's begin; set by the worker each time it wakes.
  std::atomic<uint8_t> change_report{1};
};

// The event report (act 4, cmd 20, "seq" 65535): status 5 slide changed,
// 6 show began, 7 show ended.
Json::Value MakeEventReport(int status, int current_page, int total_page, int error_code);

class PPTEventCallBack : public PPTCallBackfunc {
 public:
  using Broadcast = std::function<void(const Json::Value& report)>;
  static constexpr std::chrono::milliseconds kReportPause{1000};

  // bridge is a loaded library of the callback's own; broadcast sends to
  // every paired device.
  PPTEventCallBack(SlideBridgeCalls& bridge, PresenterGates& gates, Broadcast broadcast,
                   std::chrono::milliseconds pause = kReportPause);
  ~PPTEventCallBack() override;
  PPTEventCallBack(const PPTEventCallBack&) = delete;
  PPTEventCallBack& operator=(const PPTEventCallBack&) = delete;

  void OnSlideShowBegin() override;
  void OnSlideShowNextSlide() override;
  void OnSlideShowEnd() override;

 private:
  void Worker();

  SlideBridgeCalls& bridge_;
  PresenterGates& gates_;
  Broadcast broadcast_;
  const std::chrono::milliseconds pause_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool signalled_ = false;  // the manual-reset event
  bool stopping_ = false;
  std::atomic<bool> pending_change_{false};
  std::thread worker_;
};
