#include "ppt_event_callback.h"

#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"

namespace {
constexpr int kCmdStatus = 20;
constexpr int kEventSeq = 65535;
}  // namespace

Json::Value MakeEventReport(int status, int current_page, int total_page, int error_code) {
  Json::Value report = MakeCommand(kActPresenter, kCmdStatus);
  report["status"] = status;
  report["fuid"] = "";
  report["filename"] = "";
  report["totalPage"] = total_page;
  report["currentPage"] = current_page;
  report["errorCode"] = error_code;
  report["playAction"] = 1;
  report["seq"] = kEventSeq;
  return report;
}

PPTEventCallBack::PPTEventCallBack(SlideBridgeCalls& bridge, PresenterGates& gates,
                                   Broadcast broadcast, std::chrono::milliseconds pause)
    : bridge_(bridge), gates_(gates), broadcast_(std::move(broadcast)), pause_(pause) {
  worker_ = std::thread(&PPTEventCallBack::Worker, this);
}

PPTEventCallBack::~PPTEventCallBack() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
    signalled_ = true;
  }
  pending_change_ = false;
  wake_.notify_all();
  worker_.join();
}

void PPTEventCallBack::OnSlideShowBegin() {
  gates_.change_report = 0;
  if (gates_.begin_report) {
    std::optional<int> page = bridge_.Call("GetCurrentSlidePage");
    std::optional<int> count = bridge_.Call("GetSlideCount");
    // Without the page export the report says so with errorCode -1 on page 1.
    broadcast_(MakeEventReport(6, page.value_or(1), count.value_or(0), page.value_or(-1)));
  }
  gates_.begin_report = 1;
}

void PPTEventCallBack::OnSlideShowNextSlide() {
  pending_change_ = true;
  {
    std::lock_guard hold(lock_);
    signalled_ = true;
  }
  wake_.notify_all();
}

void PPTEventCallBack::OnSlideShowEnd() {
  gates_.begin_report = 1;
  broadcast_(MakeEventReport(7, 1, 0, 1));
  bridge_.Call("ResetUUID");
}

void PPTEventCallBack::Worker() {
  std::unique_lock hold(lock_);
  while (true) {
    wake_.wait(hold, [this] { return signalled_; });
    if (stopping_) return;
    // Reset before looking: a change signalled while this report goes out
    // is kept for the next round instead of being lost.
    signalled_ = false;
    hold.unlock();
    // A change right after a device's own step was answered by its reply.
    uint8_t reports = gates_.change_report.exchange(1);
    if (!reports && pending_change_) VPLog("PPTEventCallBack: a slide change not reported (gate)");
    if (reports && pending_change_) {
      std::optional<int> showing = bridge_.Call("Get_SlideIsFullScreen");
      if (showing.value_or(0) != 0) {
        pending_change_ = false;
        int page = bridge_.Call("GetCurrentSlidePage").value_or(1);
        broadcast_(MakeEventReport(5, page, 0, page));
      }
    }
    hold.lock();
    // At most one report a second; changes meanwhile collapse into the next.
    if (wake_.wait_for(hold, pause_, [this] { return stopping_; })) return;
  }
}
