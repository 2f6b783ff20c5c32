/*
 * Runs a capture thread that grabs the screen into a ring of slots and serves the newest complete
 * one to a single reader. StartCapture launches Run, which opens a grabber (retrying after a
 * pause) and captures with it until the screen resizes or a grab fails. index_lock_ guards which
 * slot is latest and which the reader holds; pause_lock_ guards the wait between grabs, which the
 * reader can shorten by announcing its next read. StopCapture clears the request, wakes every wait
 * and joins the thread.
 */
#include "vp_capture_manager.h"

#include <algorithm>
#include <chrono>

#include "common/debug_log.h"
#include "platform/screen_metrics.h"

VPCaptureManager& VPCaptureManager::Instance() {
  static VPCaptureManager manager(
      [](std::string* report) { return platform::OpenScreenGrabber(report); });
  return manager;
}

VPCaptureManager::VPCaptureManager(GrabberOpener opener) : opener_(std::move(opener)) {}

void VPCaptureManager::RefreshScreenSize() {
  screen_width_ = platform::GetSystemMetrics(platform::kSmCxScreen);
  screen_height_ = platform::GetSystemMetrics(platform::kSmCyScreen);
}

void VPCaptureManager::StartCapture() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_lock_);
  if (requested_.load()) return;
  // A thread left from an earlier run is joined before a new one replaces it.
  if (thread_.joinable()) thread_.join();
  requested_ = true;
  thread_ = std::thread(&VPCaptureManager::Run, this);
}

bool VPCaptureManager::StopCapture() {
  std::lock_guard<std::mutex> lifecycle(lifecycle_lock_);
  const bool was_requested = requested_.exchange(false);
  {
    // Notifying under the wait's lock keeps a waiter from missing the wake between its predicate
    // check and its sleep.
    std::lock_guard<std::mutex> lock(pause_lock_);
    pause_wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  return was_requested;
}

void VPCaptureManager::Pause(uint32_t ms) {
  std::unique_lock<std::mutex> lock(pause_lock_);
  pause_wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !requested_.load(); });
}

int VPCaptureManager::NextWriteSlot(int previous) {
  std::lock_guard<std::mutex> lock(index_lock_);
  int index = (previous >= 0 && previous < kSlotCount) ? previous : 0;
  while (index == latest_ || index == in_use_) index = (index + 1) % kSlotCount;
  return index;
}

bool VPCaptureManager::AcquireLatest(CapturedFrame* frame) {
  std::lock_guard<std::mutex> lock(index_lock_);
  if (latest_ < 0) return false;
  // Marking the slot in use keeps NextWriteSlot off it until ReleaseFrame.
  in_use_ = latest_;
  const CaptureSlot& slot = slots_[in_use_];
  *frame = {slot.memory->Data(), slot.width, slot.height, slot.captured_at};
  return true;
}

void VPCaptureManager::ReleaseFrame() {
  std::lock_guard<std::mutex> lock(index_lock_);
  in_use_ = -1;
}

void VPCaptureManager::AnnounceNextRead(std::chrono::milliseconds in) {
  {
    std::lock_guard<std::mutex> lock(pause_lock_);
    next_read_ = std::chrono::steady_clock::now() + in;
  }
  pause_wake_.notify_all();
}

std::chrono::microseconds VPCaptureManager::GrabLead() const {
  uint32_t longest = 0;
  for (uint32_t us : recent_grab_us_) longest = std::max(longest, us);
  // Example: a slowest recent grab of 4000 us gives 4000 plus the margin, capped at the maximum
  // lead.
  return std::chrono::microseconds(std::min(longest + kGrabMarginUs, kMaxGrabLeadUs));
}

void VPCaptureManager::WaitForNextGrab(std::chrono::steady_clock::time_point last_grab_started) {
  std::unique_lock<std::mutex> lock(pause_lock_);
  const bool announced = pause_wake_.wait_until(
      lock, last_grab_started + std::chrono::milliseconds(kFramePauseMs),
      [&] {
        // Wakes early for a stop, or for an announced read not yet served and later than this
        // grab's start.
        return !requested_.load() ||
               (next_read_ > served_read_ && next_read_ > last_grab_started);
      });
  if (!announced || !requested_.load()) return;
  served_read_ = next_read_;
  // Then sleeps until the grab lead before the announced read, so the next grab ends just before
  // the reader asks.
  pause_wake_.wait_until(lock, served_read_ - GrabLead(), [&] { return !requested_.load(); });
}

void VPCaptureManager::Run() {
  int written = 0;
  while (requested_.load()) {
    std::string report;
    std::unique_ptr<platform::ScreenGrabber> grabber = opener_(&report);
    // The opener's report is logged only when it changes, so repeated failed opens do not repeat
    // it.
    if (report != last_report_) {
      VPLogText(report);
      last_report_ = report;
    }
    if (!grabber) {
      Pause(kReopenPauseMs);
      continue;
    }
    CaptureWith(*grabber, &written);
  }
}

// Captures until capture ends, the screen changes its size or a grab fails.
void VPCaptureManager::CaptureWith(platform::ScreenGrabber& grabber, int* written) {
  bool grabbed = false;  // the latest slot holds this grabber's last grab
  while (requested_.load()) {
    if (grabber.ScreenChanged()) {
      VPLog("screen capture: the screen changed its size; starting again");
      return;
    }
    // Without a grab by this grabber the latest slot may hold another grabber's frame, so a real
    // grab is needed first.
    if (grabbed && !grabber.MayHaveChanged()) {
      // Nothing was drawn since the last grab: that frame is the screen now.
      const auto now = std::chrono::steady_clock::now();
      {
        std::lock_guard<std::mutex> lock(index_lock_);
        if (latest_ >= 0) slots_[latest_].captured_at = now;
      }
      ++grabs_saved_;
      WaitForNextGrab(now);
      continue;
    }
    const int index = NextWriteSlot(*written);
    CaptureSlot& slot = slots_[index];
    // Slot memory only grows; a smaller screen reuses the larger buffer.
    if (!slot.memory || slot.memory->Size() < grabber.FrameBytes())
      slot.memory = std::make_unique<platform::FrameMemory>(grabber.FrameBytes());
    const auto start = std::chrono::steady_clock::now();
    if (!grabber.GrabInto(*slot.memory)) {
      VPLog("screen capture: %s grab refused; starting again", grabber.Name());
      // Returning after the pause makes Run open a fresh grabber.
      Pause(kFramePauseMs);
      return;
    }
    const auto grab_us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    slot.width = grabber.Width();
    slot.height = grabber.Height();
    slot.byte_size = grabber.FrameBytes();
    slot.captured_at = start;
    {
      std::lock_guard<std::mutex> lock(index_lock_);
      // The slot's fields are filled before it becomes latest, so the reader never sees a
      // half-written frame.
      latest_ = static_cast<int16_t>(index);
    }
    *written = index;
    grabbed = true;
    ++frames_;
    recent_grab_us_[recent_grab_next_] = static_cast<uint32_t>(grab_us.count());
    recent_grab_next_ = (recent_grab_next_ + 1) % recent_grab_us_.size();
    if (grab_observer_) grab_observer_(static_cast<uint32_t>(grab_us.count()));
    WaitForNextGrab(start);
  }
}
