#include "vp_h264_encoder.h"

#include <chrono>

#include "common/debug_log.h"

namespace {

uint32_t MicrosSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

// How long the thread waits before looking again for a first frame.
constexpr uint32_t kNoFrameRetryMs = 10;

}  // namespace

VPH264Encoder::VPH264Encoder(CapturedFrameSource& frames, NalUnitSink& sink, ScreenClock& clock)
    : frames_(frames), sink_(sink), clock_(clock) {
  // About 1080p at a generous bit rate: the first pictures do not grow them.
  unit_bytes_.reserve(1 << 20);
  units_.reserve(64);
}

void VPH264Encoder::StartEncoder() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_lock_);
  if (run_requested_.load()) return;
  if (thread_.joinable()) thread_.join();
  run_requested_ = true;
  thread_ = std::thread(&VPH264Encoder::Run, this);
}

bool VPH264Encoder::StopEncoder() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_lock_);
  const bool was_running = run_requested_.exchange(false);
  {
    std::lock_guard<std::mutex> lock(pause_lock_);
    pause_wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  return was_running;
}

void VPH264Encoder::Pause(uint32_t ms) {
  std::unique_lock<std::mutex> lock(pause_lock_);
  pause_wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !run_requested_.load(); });
}

void VPH264Encoder::Run() {
  {
    std::lock_guard<std::mutex> lock(encoder_lock_);
    tried_width_ = H264ScreenCodec::kWidth;
    tried_height_ = H264ScreenCodec::kHeight;
    if (!codec_.Open(tried_width_, tried_height_, bandwidth_kbps_.load()))
      VPLog("screen encoder: cannot open; nothing is sent until the next start");
    else if (bandwidth_kbps_.load() == 0)
      bandwidth_kbps_ = kDefaultBandwidthKBps;
  }
  uint64_t next_picture_ms = clock_.ProcessMs();
  while (run_requested_.load()) {
    StageTimes times;
    if (!EncodeOnePicture(&times)) {
      Pause(kNoFrameRetryMs);
      next_picture_ms = clock_.ProcessMs();
      continue;
    }
    if (stage_observer_) stage_observer_(times, stage_context_);
    next_picture_ms = NextPictureMs(next_picture_ms, clock_.ProcessMs());
    const uint64_t wait_ms = next_picture_ms - std::min(next_picture_ms, clock_.ProcessMs());
    frames_.AnnounceNextRead(std::chrono::milliseconds(wait_ms));
    if (wait_ms) Pause(static_cast<uint32_t>(wait_ms));
  }
  std::lock_guard<std::mutex> lock(encoder_lock_);
  codec_.Close();
}

uint64_t VPH264Encoder::NextPictureMs(uint64_t previous_ms, uint64_t now_ms) {
  const uint64_t period_ms = 1000 / kFramesPerSecond;
  const uint64_t next = previous_ms + period_ms;
  // A picture late by less than a period is made at once and the grid kept
  // (the rate stays 25 a second); one late by a period or more, or a clock
  // that moved back or not at all, starts the grid again.
  if (next + period_ms <= now_ms) return now_ms;
  if (next > now_ms + period_ms) return now_ms + period_ms;
  return next;
}

// False when there was nothing to encode (no frame yet, or no encoder).
bool VPH264Encoder::EncodeOnePicture(StageTimes* times) {
  CapturedFrame frame;
  if (!frames_.AcquireLatest(&frame)) return false;
  const auto captured_at = frame.captured_at;
  auto start = std::chrono::steady_clock::now();
  bool encoded = false;
  {
    std::lock_guard<std::mutex> lock(encoder_lock_);
    bool ready = codec_.IsOpen() && codec_.SourceWidth() == frame.width &&
                 codec_.SourceHeight() == frame.height;
    if (!ready && (frame.width != tried_width_ || frame.height != tried_height_)) {
      // A new screen size: encoder and scaler start again for it (once per
      // size, so that an encoder that cannot open is not retried every picture).
      tried_width_ = frame.width;
      tried_height_ = frame.height;
      ready = codec_.Open(frame.width, frame.height, bandwidth_kbps_.load());
      if (ready) VPLog("screen encoder: source %dx%d", frame.width, frame.height);
    }
    const bool converted = ready && codec_.Convert(frame);
    frames_.ReleaseFrame();
    times->convert_us = MicrosSince(start);
    start = std::chrono::steady_clock::now();
    encoded = converted && codec_.Encode(&unit_bytes_, &units_, sink_.TakeKeyFrameRequest());
    times->encode_us = MicrosSince(start);
  }
  if (!encoded) return false;
  ++pictures_;
  start = std::chrono::steady_clock::now();
  for (const H264ScreenCodec::Span& unit : units_)
    sink_.SendNal(&unit_bytes_[unit.offset], unit.size);
  times->send_us = MicrosSince(start);
  if (captured_at.time_since_epoch().count() != 0) times->frame_age_us = MicrosSince(captured_at);
  times->new_frame = captured_at != last_captured_at_;
  last_captured_at_ = captured_at;
  return true;
}

void VPH264Encoder::SetBandwidth(uint32_t kbps) {
  bandwidth_kbps_ = std::min(kbps, kMaxBandwidthKBps);
  // Devices report it about once a period: support staff see what the stream was given.
  VPLog("screen encoder: bandwidth set to %u KB/s", bandwidth_kbps_.load());
  std::lock_guard<std::mutex> lock(encoder_lock_);
  ApplyBudgetLocked();
}

void VPH264Encoder::ApplyBudgetLocked() {
  if (!codec_.IsOpen()) return;
  const uint32_t kbps = bandwidth_kbps_.load();
  if (!codec_.ChangeRate(RateSettingsFor(kbps ? kbps : kDefaultBandwidthKBps)))
    VPLog("screen encoder: cannot reopen at %u KB/s", kbps);
}

void VPH264Encoder::AddDelaySample(uint64_t delay_ms) {
  high_delays_.Add(delay_ms, clock_.ProcessMs());
}

void VPH264Encoder::ReduceBandwidth() {
  const int64_t now = clock_.CalendarSeconds();
  if (last_reduction_s_ != 0 && now - last_reduction_s_ < kReductionIntervalSeconds) return;
  bandwidth_kbps_ = ReducedBandwidth(bandwidth_kbps_.load());
  // Counted whether or not an encoder is open, so that reductions stay at
  // most one a minute.
  last_reduction_s_ = now;
  VPLog("screen encoder: bandwidth lowered to %u KB/s", bandwidth_kbps_.load());
  std::lock_guard<std::mutex> lock(encoder_lock_);
  ApplyBudgetLocked();
}

RateSettings VPH264Encoder::CurrentRate() {
  std::lock_guard<std::mutex> lock(encoder_lock_);
  return codec_.CurrentRate();
}

bool VPH264Encoder::IsEncoderOpen() {
  std::lock_guard<std::mutex> lock(encoder_lock_);
  return codec_.IsOpen();
}
