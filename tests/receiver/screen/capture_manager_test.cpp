// The capture slots and thread with a fake grabber: the slot rotation, a
// reader that never sees a frame being written, size changes and grabbers
// that fail.
#include "receiver/screen/vp_capture_manager.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the fake screen looks like now; shared by the test and the grabbers.
struct FakeScreen {
  std::atomic<int> width{64}, height{32};
  std::atomic<bool> changed{false};     // reported by the open grabber
  std::atomic<bool> refuse_grab{false};
  std::atomic<bool> refuse_open{false};
  std::atomic<bool> drawn{true};  // what MayHaveChanged reports
  std::atomic<int> opens{0};
  std::atomic<uint8_t> value{1};  // every byte of a grab; grows with each grab
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> grab_starts;  // under lock
};

class FakeGrabber : public platform::ScreenGrabber {
 public:
  explicit FakeGrabber(FakeScreen& screen) : screen_(screen) {
    width_ = screen.width;
    height_ = screen.height;
  }
  const char* Name() const override { return "fake"; }
  bool Grab(uint8_t* dest) override {
    if (screen_.refuse_grab) return false;
    {
      std::lock_guard<std::mutex> lock(screen_.lock);
      screen_.grab_starts.push_back(std::chrono::steady_clock::now());
    }
    const uint8_t v = screen_.value.fetch_add(1);
    // Written slowly, in two halves, so that a reader of the same slot would see a mix.
    std::memset(dest, v, FrameBytes() / 2);
    std::this_thread::yield();
    std::memset(dest + FrameBytes() / 2, v, FrameBytes() - FrameBytes() / 2);
    return true;
  }
  bool ScreenChanged() override {
    return screen_.changed.exchange(false);
  }
  bool MayHaveChanged() override { return screen_.drawn; }

 private:
  FakeScreen& screen_;
};

VPCaptureManager::GrabberOpener OpenerOf(FakeScreen& screen) {
  return [&screen](std::string* report) -> std::unique_ptr<platform::ScreenGrabber> {
    ++screen.opens;
    if (screen.refuse_open) {
      *report = "fake: refused";
      return nullptr;
    }
    *report = "fake at " + std::to_string(screen.width.load());
    return std::make_unique<FakeGrabber>(screen);
  };
}

TEST(CaptureSlots, NextWriteSlotSkipsTheLatestAndTheOneBeingRead) {
  FakeScreen screen;
  VPCaptureManager manager(OpenerOf(screen));
  // No frame yet: any slot will do, starting from the one given.
  EXPECT_EQ(manager.NextWriteSlot(0), 0);
  EXPECT_EQ(manager.NextWriteSlot(2), 2);
  EXPECT_EQ(manager.NextWriteSlot(7), 0);  // out of range starts at 0
  manager.StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 1; }));
  manager.StopCapture();
  // The first frame went to slot 0: it is the latest now.
  EXPECT_EQ(manager.NextWriteSlot(0), 1);
  CapturedFrame frame;
  ASSERT_TRUE(manager.AcquireLatest(&frame));  // slot 0 in use and latest
  EXPECT_EQ(manager.NextWriteSlot(0), 1);
  EXPECT_EQ(manager.NextWriteSlot(2), 2);
  manager.ReleaseFrame();
  EXPECT_EQ(manager.NextWriteSlot(0), 1);
}

TEST(CaptureSlots, AReaderNeverSeesAFrameBeingWritten) {
  FakeScreen screen;
  screen.width = 512;
  screen.height = 256;
  VPCaptureManager manager(OpenerOf(screen));
  manager.StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 1; }));
  int checked = 0;
  const auto end = std::chrono::steady_clock::now() + 600ms;
  while (std::chrono::steady_clock::now() < end) {
    CapturedFrame frame;
    ASSERT_TRUE(manager.AcquireLatest(&frame));
    const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
    const uint8_t first = frame.pixels[0];
    // Read slowly, while capture goes on writing other slots.
    std::this_thread::sleep_for(std::chrono::milliseconds(checked % 3 * 30));
    for (size_t i = 0; i < bytes; i += 97) ASSERT_EQ(frame.pixels[i], first) << i;
    ASSERT_EQ(frame.pixels[bytes - 1], first);
    manager.ReleaseFrame();
    ++checked;
  }
  manager.StopCapture();
  EXPECT_GT(checked, 5);
  EXPECT_GE(manager.FramesCaptured(), 5u);
}

TEST(CaptureThread, ASizeChangeStartsCaptureAgainAtTheNewSize) {
  FakeScreen screen;
  VPCaptureManager manager(OpenerOf(screen));
  manager.StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 1; }));
  CapturedFrame frame;
  ASSERT_TRUE(manager.AcquireLatest(&frame));
  EXPECT_EQ(frame.width, 64);
  manager.ReleaseFrame();
  screen.width = 128;
  screen.height = 96;
  screen.changed = true;
  ASSERT_TRUE(WaitUntil([&] {
    CapturedFrame f;
    bool bigger = manager.AcquireLatest(&f) && f.width == 128 && f.height == 96;
    manager.ReleaseFrame();
    return bigger;
  }));
  EXPECT_EQ(screen.opens.load(), 2);
  manager.StopCapture();
}

TEST(CaptureThread, ARefusedGrabOpensAgainAndRefusedOpensAreRetried) {
  FakeScreen screen;
  VPCaptureManager manager(OpenerOf(screen));
  screen.refuse_open = true;
  manager.StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return screen.opens.load() >= 2; }, 5s));
  EXPECT_EQ(manager.FramesCaptured(), 0u);
  screen.refuse_open = false;
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 1; }, 5s));
  const int opens = screen.opens;
  screen.refuse_grab = true;
  ASSERT_TRUE(WaitUntil([&] { return screen.opens.load() > opens + 1; }, 5s));
  screen.refuse_grab = false;
  const uint64_t frames = manager.FramesCaptured();
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() > frames; }, 5s));
  // Stop returns while the thread waits between attempts.
  screen.refuse_open = true;
  screen.changed = true;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(manager.StopCapture());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 900ms);
  EXPECT_FALSE(manager.StopCapture());
}

// The encoder announces each picture: capture waits for it and grabs just
// before, instead of up to a capture period early.
TEST(CaptureThread, AnAnnouncedReadIsGrabbedJustBeforeIt) {
  FakeScreen screen;
  VPCaptureManager manager(OpenerOf(screen));
  manager.StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 2; }));
  const auto announced_at = std::chrono::steady_clock::now();
  manager.AnnounceNextRead(400ms);
  std::chrono::steady_clock::time_point first_after{};
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(screen.lock);
    for (auto t : screen.grab_starts) {
      if (t > announced_at) {
        first_after = t;
        return true;
      }
    }
    return false;
  }, 5s));
  manager.StopCapture();
  // Without the announcement the next grab would have come within 50 ms.
  EXPECT_GE(first_after - announced_at,
            400ms - std::chrono::microseconds(VPCaptureManager::kMaxGrabLeadUs));
}

// Nothing drawn: no grab is made, and the latest frame is confirmed as the
// screen (its time moves on); drawing again brings grabs back.
TEST(CaptureThread, AStillScreenIsNotGrabbedAgain) {
  FakeScreen screen;
  VPCaptureManager manager(OpenerOf(screen));
  manager.StartCapture();
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 2; }));
  screen.drawn = false;
  ASSERT_TRUE(WaitUntil([&] { return manager.GrabsSaved() >= 1; }));
  const uint64_t frames = manager.FramesCaptured();
  CapturedFrame first;
  ASSERT_TRUE(manager.AcquireLatest(&first));
  manager.ReleaseFrame();
  const uint64_t saved = manager.GrabsSaved();
  ASSERT_TRUE(WaitUntil([&] { return manager.GrabsSaved() >= saved + 3; }));
  EXPECT_EQ(manager.FramesCaptured(), frames);
  CapturedFrame later;
  ASSERT_TRUE(manager.AcquireLatest(&later));
  manager.ReleaseFrame();
  EXPECT_EQ(later.pixels, first.pixels);
  EXPECT_GT(later.captured_at, first.captured_at);

  screen.drawn = true;
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() > frames; }));
  manager.StopCapture();
}

TEST(CaptureThread, SlotsAndTheLatestFrameOutliveAStop) {
  FakeScreen screen;
  VPCaptureManager manager(OpenerOf(screen));
  CapturedFrame frame;
  EXPECT_FALSE(manager.AcquireLatest(&frame));
  manager.StartCapture();
  manager.StartCapture();  // a second start changes nothing
  ASSERT_TRUE(WaitUntil([&] { return manager.FramesCaptured() >= 2; }));
  manager.StopCapture();
  EXPECT_EQ(screen.opens.load(), 1);
  ASSERT_TRUE(manager.AcquireLatest(&frame));
  EXPECT_EQ(frame.width, 64);
  manager.ReleaseFrame();
}

}  // namespace
