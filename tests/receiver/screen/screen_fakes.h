// Fakes of the screen stream's roles: a clock moved by hand, a frame source
// holding one BGRA frame, and a sink that keeps every NAL unit.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "receiver/screen/captured_frame_source.h"
#include "receiver/screen/nal_unit_sink.h"
#include "receiver/screen/screen_clock.h"

// The test sets the time by storing into the public atomics, so a worker thread reading the clock
// never sees a torn value.
class ManualScreenClock : public ScreenClock {
 public:
  uint64_t ProcessMs() override { return process_ms.load(); }
  int64_t CalendarSeconds() override { return calendar_s.load(); }
  std::atomic<uint64_t> process_ms{0};
  std::atomic<int64_t> calendar_s{1'800'000'000};
};

// Packed BGRA: four quadrants red, green, blue, white (top left, top right,
// bottom left, bottom right).
inline std::vector<uint8_t> QuadrantFrame(int width, int height) {
  // The size is computed in size_t, so width * height * 4 does not overflow int for large frames.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The halves split at width / 2 and height / 2. With width 5, columns 0–1 are left and 2–4
      // are right.
      const bool right = x >= width / 2, bottom = y >= height / 2;
      uint8_t b = 0, g = 0, r = 0;
      if (!bottom && !right) r = 255;
      if (!bottom && right) g = 255;
      if (bottom && !right) b = 255;
      if (bottom && right) r = g = b = 255;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Bytes go in memory order B, G, R, A to match packed BGRA, with alpha fully opaque.
      p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
    }
  }
  return pixels;
}

class FixedFrameSource : public CapturedFrameSource {
 public:
  void SetFrame(std::vector<uint8_t> pixels, int width, int height,
                std::chrono::steady_clock::time_point captured_at = {}) {
    std::lock_guard<std::mutex> lock(lock_);
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    captured_at_ = captured_at;
  }
  // On success this returns with lock_ still held, so SetFrame cannot replace pixels_ while the
  // caller reads through frame's pointer. ReleaseFrame must follow each true result exactly once,
  // and only a true one.
  bool AcquireLatest(CapturedFrame* frame) override {
    lock_.lock();
    if (pixels_.empty()) {
      lock_.unlock();
      return false;
    }
    *frame = {pixels_.data(), width_, height_, captured_at_};
    ++acquired;
    return true;  // the lock is held until ReleaseFrame
  }
  void ReleaseFrame() override { lock_.unlock(); }
  void AnnounceNextRead(std::chrono::milliseconds in) override {
    ++announced;
    // Only the longest delay announced so far is kept, in milliseconds.
    longest_announced_ms = std::max<int64_t>(longest_announced_ms.load(), in.count());
  }
  std::atomic<int> acquired{0};
  std::atomic<int> announced{0};
  std::atomic<int64_t> longest_announced_ms{0};

 private:
  std::mutex lock_;
  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0;
  std::chrono::steady_clock::time_point captured_at_{};
};

class RecordingNalSink : public NalUnitSink {
 public:
  // The bytes are copied twice: appended to one contiguous stream for decoding as a whole, and
  // stored as a separate unit for counting.
  void SendNal(const uint8_t* nal, size_t size) override {
    std::lock_guard<std::mutex> lock(lock_);
    stream_.insert(stream_.end(), nal, nal + size);
    units_.emplace_back(nal, nal + size);
  }
  // Returns a copy taken under the lock, so callers can inspect it while SendNal keeps appending.
  std::vector<uint8_t> Stream() {
    std::lock_guard<std::mutex> lock(lock_);
    return stream_;
  }
  size_t UnitCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return units_.size();
  }
  std::vector<std::vector<uint8_t>> Units() {
    std::lock_guard<std::mutex> lock(lock_);
    return units_;
  }

 private:
  std::mutex lock_;
  std::vector<uint8_t> stream_;
  std::vector<std::vector<uint8_t>> units_;
};
