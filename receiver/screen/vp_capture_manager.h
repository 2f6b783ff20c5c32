// The capture side of the PC-screen stream: while capture is requested, a
// thread grabs the whole desktop into one of three slots, and the encoder
// reads the newest complete one. The grabs are timed to the reader: once it
// has announced its next read, the grab starts just before it (by the longest
// of the recent grabs and a margin), so each picture shows the screen of a few
// milliseconds ago, at the reader's rate (25 a second). Without announcements
// it grabs every 50 ms. While the grabber reports that nothing was drawn, no
// grab is made: the latest frame stays, with the time of that check.
//
// Slots: the capture thread writes NextWriteSlot (neither the newest complete
// slot nor the one being read), then makes it the latest; the reader marks
// the latest as in use while it reads. The lock guards only the two indices;
// the rotation guarantees that the writer never touches a slot being read or
// the latest complete one. The encoder never waits for capture and capture
// never waits for the encoder.
//
// A screen size change (XRandR) ends the current grabber; capture starts again
// at the new size. Slots keep their buffers from one mirroring period to the
// next, and the latest index keeps pointing at the last frame until a new
// one is written.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "captured_frame_source.h"
#include "platform/screen_capture.h"

struct CaptureSlot {
  int width = 0;
  int height = 0;
  size_t byte_size = 0;         // width x height x 4 of the frame stored last
  std::chrono::steady_clock::time_point captured_at{};
  // Grows to the largest frame seen, never shrinks; shared memory where the
  // system has it, so that the display server writes the frame in place.
  std::unique_ptr<platform::FrameMemory> memory;
};

class VPCaptureManager : public CapturedFrameSource {
 public:
  static constexpr int kSlotCount = 3;
  static constexpr uint32_t kFramePauseMs = 50;
  // A grab for an announced read starts this long before it, beyond the
  // longest of the recent grabs, and never more than kMaxGrabLeadUs before.
  static constexpr uint32_t kGrabMarginUs = 2000;
  static constexpr uint32_t kMaxGrabLeadUs = 20000;
  // While no grabber can be opened, the thread tries again this often.
  static constexpr uint32_t kReopenPauseMs = 1000;

  // Opens a grabber for the current screen; report says which backend won or
  // why none did.
  using GrabberOpener =
      std::function<std::unique_ptr<platform::ScreenGrabber>(std::string* report)>;

  // The product's manager over $DISPLAY. Created on first use, never destroyed.
  static VPCaptureManager& Instance();

  explicit VPCaptureManager(GrabberOpener opener);
  VPCaptureManager(const VPCaptureManager&) = delete;
  VPCaptureManager& operator=(const VPCaptureManager&) = delete;
  ~VPCaptureManager() { StopCapture(); }

  // Re-reads the primary screen's size (pixels), which the presenter also uses.
  void RefreshScreenSize();
  int ScreenWidth() const { return screen_width_.load(); }
  int ScreenHeight() const { return screen_height_.load(); }

  // Starts the capture thread unless capture is requested already.
  void StartCapture();
  // Ends the capture thread and waits for it. True when capture was requested.
  bool StopCapture();
  bool IsCaptureRequested() const { return requested_.load(); }

  // From previous, steps 0 -> 1 -> 2 -> 0 to the first index that is neither
  // the latest nor the in-use one.
  int NextWriteSlot(int previous);

  bool AcquireLatest(CapturedFrame* frame) override;
  void ReleaseFrame() override;
  void AnnounceNextRead(std::chrono::milliseconds in) override;

  // Frames stored since construction (tests and measurements).
  uint64_t FramesCaptured() const { return frames_.load(); }
  // Grabs left out because nothing was drawn since the last one (the latest
  // frame is then confirmed as the screen: its time moves on).
  uint64_t GrabsSaved() const { return grabs_saved_.load(); }
  // Called on the capture thread after each stored frame with the time spent
  // grabbing it, in microseconds (measurements). Set before StartCapture.
  void SetGrabObserver(std::function<void(uint32_t grab_us)> observer) {
    grab_observer_ = std::move(observer);
  }

 private:
  void Run();
  void CaptureWith(platform::ScreenGrabber& grabber, int* written);
  void Pause(uint32_t ms);
  // Waits until the next grab is due: just before the reader's next
  // announced read, or kFramePauseMs after the last grab began.
  void WaitForNextGrab(std::chrono::steady_clock::time_point last_grab_started);
  std::chrono::microseconds GrabLead() const;

  GrabberOpener opener_;
  std::atomic<int> screen_width_{0};
  std::atomic<int> screen_height_{0};

  std::mutex index_lock_;
  int16_t latest_ = -1;
  int16_t in_use_ = -1;
  CaptureSlot slots_[kSlotCount];

  std::mutex lifecycle_lock_;
  std::atomic<bool> requested_{false};
  std::mutex pause_lock_;
  std::condition_variable pause_wake_;
  // The reader's next read as it announced it; guarded by pause_lock_.
  std::chrono::steady_clock::time_point next_read_{};
  // Capture thread only: the announced read the last grab was made for, and
  // the durations of the recent grabs.
  std::chrono::steady_clock::time_point served_read_{};
  std::array<uint32_t, 8> recent_grab_us_{};
  size_t recent_grab_next_ = 0;
  std::thread thread_;
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> grabs_saved_{0};
  std::function<void(uint32_t)> grab_observer_;
  std::string last_report_;  // capture thread only: logged when it changes
};
