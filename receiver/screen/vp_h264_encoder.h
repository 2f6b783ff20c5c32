// The encoder of the PC-screen stream: while running, its thread takes the
// newest captured frame about 25 times a second (the same frame again when
// capture has nothing newer), scales it to 1920 x 1080, encodes it and hands
// every NAL unit to the sink, paced on the clock to 25 pictures a second: the
// pictures keep to a grid of 40 ms steps (a late one does not push the rest
// back), and the frame source is told when the next one is due.
//
// Threads: Start, Stop, SetBandwidth, AddDelaySample and ReduceBandwidth are
// called from the packet-processing thread (Stop also from a notification);
// the encoder lock makes a rate change land between two pictures. The budget,
// the high-delay events and the time of the last reduction survive from one
// mirroring period to the next.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "captured_frame_source.h"
#include "h264_screen_codec.h"
#include "nal_unit_sink.h"
#include "rate_control.h"
#include "screen_clock.h"

class VPH264Encoder {
 public:
  static constexpr int kFramesPerSecond = 25;

  VPH264Encoder(CapturedFrameSource& frames, NalUnitSink& sink, ScreenClock& clock);
  VPH264Encoder(const VPH264Encoder&) = delete;
  VPH264Encoder& operator=(const VPH264Encoder&) = delete;
  ~VPH264Encoder() { StopEncoder(); }

  // Starts the encoder thread unless it runs already.
  void StartEncoder();
  // Asks the thread to end and waits for it. True when it was running.
  bool StopEncoder();
  bool IsRunning() const { return run_requested_.load(); }

  // The device's measured bandwidth (act 3 cmd 24): the new budget, applied
  // at once to an open encoder (target and VBV maximum; VBV buffer kept).
  void SetBandwidth(uint32_t kbps);
  // A timestamp echo's delay (act 3 cmd 25).
  void AddDelaySample(uint64_t delay_ms);
  size_t HighDelayCount() const { return high_delays_.Count(); }
  // Lowers the budget to 0.8 (at least 256), at most once a minute.
  void ReduceBandwidth();

  uint32_t BandwidthKBps() const { return bandwidth_kbps_.load(); }
  // The open encoder's rate settings; all zero while none is open.
  RateSettings CurrentRate();
  // Whether an encoder is open (the thread opens it when it starts).
  bool IsEncoderOpen();
  // Pictures encoded since the start (for tests and measurements).
  uint64_t PicturesEncoded() const { return pictures_.load(); }

  // Stage times of the last picture, for measurements: microseconds spent
  // converting, encoding, and handing the units to the sink, and from the
  // start of the frame's grab to its last unit handed over (a frame that is
  // encoded again because capture has nothing newer counts from its grab).
  struct StageTimes {
    uint32_t convert_us = 0;
    uint32_t encode_us = 0;
    uint32_t send_us = 0;
    uint32_t frame_age_us = 0;
    bool new_frame = false;  // the first picture made of this captured frame
  };
  using StageObserver = void (*)(const StageTimes&, void* context);
  // Set before StartEncoder; called on the encoder thread after each picture.
  void SetStageObserver(StageObserver observer, void* context) {
    stage_observer_ = observer;
    stage_context_ = context;
  }

  // The process-clock time of the picture after the one due at previous_ms,
  // now being now_ms.
  static uint64_t NextPictureMs(uint64_t previous_ms, uint64_t now_ms);

 private:
  void Run();
  bool EncodeOnePicture(StageTimes* times);
  void ApplyBudgetLocked();
  // Waits up to ms, returning early when the thread is asked to end.
  void Pause(uint32_t ms);

  CapturedFrameSource& frames_;
  NalUnitSink& sink_;
  ScreenClock& clock_;

  HighDelayEvents high_delays_;  // packet-processing thread only
  std::atomic<uint32_t> bandwidth_kbps_{0};
  int64_t last_reduction_s_ = 0;  // packet-processing thread only

  std::mutex encoder_lock_;  // the codec: opening, closing, reconfiguring, encoding
  H264ScreenCodec codec_;

  std::mutex lifecycle_lock_;  // Start and Stop
  std::atomic<bool> run_requested_{false};
  std::mutex pause_lock_;
  std::condition_variable pause_wake_;
  std::thread thread_;
  std::atomic<uint64_t> pictures_{0};

  // Encoder thread only: the units of the last picture, reused.
  std::vector<uint8_t> unit_bytes_;
  std::vector<H264ScreenCodec::Span> units_;
  std::chrono::steady_clock::time_point last_captured_at_{};
  int tried_width_ = 0;  // the source size the codec was last opened for
  int tried_height_ = 0;

  StageObserver stage_observer_ = nullptr;
  void* stage_context_ = nullptr;
};
