// Both screen grabbers on the test's desktop (scripts/with-desktop.sh): a
// window of known patches read back byte by byte.
#include "platform/screen_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "patch_window.h"

namespace {

constexpr int kX = 200, kY = 150, kW = 400, kH = 300;

struct Bgr {
  uint8_t b, g, r;
};

Bgr At(const uint8_t* frame, int width, int x, int y) {
  const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

void ExpectPatches(const uint8_t* frame, int width) {
  struct Expect {
    int x, y;
    Bgr bgr;
  } expects[] = {
      {kX + kW / 4, kY + kH / 4, {0, 0, 255}},
      {kX + 3 * kW / 4, kY + kH / 4, {0, 255, 0}},
      {kX + kW / 4, kY + 3 * kH / 4, {255, 0, 0}},
      {kX + 3 * kW / 4, kY + 3 * kH / 4, {255, 255, 255}},
      {kX + kW - 1, kY + kH - 1, {255, 255, 255}},  // the last pixel of the window
      {kX, kY, {0, 0, 255}},                          // and its first
  };
  for (const Expect& e : expects) {
    Bgr got = At(frame, width, e.x, e.y);
    EXPECT_EQ(got.b, e.bgr.b) << e.x << "," << e.y;
    EXPECT_EQ(got.g, e.bgr.g) << e.x << "," << e.y;
    EXPECT_EQ(got.r, e.bgr.r) << e.x << "," << e.y;
  }
}

// Each test shows the window of patches and opens the backend under test.
class ScreenCaptureTest : public ::testing::TestWithParam<platform::ScreenGrabberKind> {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    window_ = std::make_unique<PatchWindow>(kX, kY, kW, kH);
    ASSERT_TRUE(window_->IsShown());
  }
  // Fails the test (and gives null) when the backend does not open.
  std::unique_ptr<platform::ScreenGrabber> Open() {
    platform::ScreenGrabberResult result = platform::OpenScreenGrabberOfKind(GetParam());
    EXPECT_TRUE(result.grabber) << result.reason;
    return std::move(result.grabber);
  }
  std::unique_ptr<PatchWindow> window_;
};

TEST_P(ScreenCaptureTest, ReadsTheScreenAsPackedBgra) {
  auto opened = Open();
  ASSERT_TRUE(opened);
  platform::ScreenGrabber& grabber = *opened;
  ASSERT_GE(grabber.Width(), kX + kW);
  ASSERT_GE(grabber.Height(), kY + kH);
  std::vector<uint8_t> frame(grabber.FrameBytes());
  ASSERT_TRUE(grabber.Grab(frame.data()));
  ExpectPatches(frame.data(), grabber.Width());
  // A change on the screen is in the next grab.
  window_->SetMark(kW / 4 - 5, 10);
  ASSERT_TRUE(grabber.Grab(frame.data()));
  Bgr mark = At(frame.data(), grabber.Width(), kX + kW / 4, kY + kH / 4);
  EXPECT_EQ(mark.r + mark.g + mark.b, 0);
  EXPECT_FALSE(grabber.ScreenChanged());
}

// The capture slots' memory: the MIT-SHM grabber has the server write it in
// place, the other copies into it; a later grabber (after a size change)
// fills the same memory again.
TEST_P(ScreenCaptureTest, FillsFrameMemoryAndAgainWithTheNextGrabber) {
  auto first = Open();
  ASSERT_TRUE(first);
  const int width = first->Width();
  platform::FrameMemory memory(first->FrameBytes());
  EXPECT_GE(memory.SegmentId(), 0) << "this system has shared memory";
  platform::FrameMemory too_small(first->FrameBytes() - 4);
  EXPECT_FALSE(first->GrabInto(too_small));
  ASSERT_TRUE(first->GrabInto(memory));
  ExpectPatches(memory.Data(), width);
  first.reset();

  window_->SetMark(kW / 4 - 5, 10);
  auto next = Open();
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->GrabInto(memory));
  Bgr mark = At(memory.Data(), width, kX + kW / 4, kY + kH / 4);
  EXPECT_EQ(mark.r + mark.g + mark.b, 0);
  Bgr blue = At(memory.Data(), width, kX + kW / 8, kY + 3 * kH / 4);  // beside the mark
  EXPECT_EQ(blue.b, 255);
}

// A still screen is left alone: after a grab, nothing drawn means "no change";
// drawing in a window (a child of the root) is reported, and the next grab
// shows it.
TEST_P(ScreenCaptureTest, ReportsWhetherAnythingWasDrawnSinceTheLastGrab) {
  auto opened = Open();
  ASSERT_TRUE(opened);
  platform::ScreenGrabber& grabber = *opened;
  EXPECT_TRUE(grabber.MayHaveChanged()) << "nothing grabbed yet";
  std::vector<uint8_t> frame(grabber.FrameBytes());
  // The window manager may still draw for a moment after the window shows.
  const auto settle_end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool still = false;
  while (!still && std::chrono::steady_clock::now() < settle_end) {
    ASSERT_TRUE(grabber.Grab(frame.data()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    still = !grabber.MayHaveChanged();
  }
  ASSERT_TRUE(still) << "the screen never stood still";
  EXPECT_FALSE(grabber.MayHaveChanged()) << "asking again changes nothing";

  window_->SetMark(kW / 4 - 5, 10);
  bool drawn = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!drawn && std::chrono::steady_clock::now() < end) {
    drawn = grabber.MayHaveChanged();
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(drawn) << "the mark was not reported";
  ASSERT_TRUE(grabber.Grab(frame.data()));
  Bgr mark = At(frame.data(), grabber.Width(), kX + kW / 4, kY + kH / 4);
  EXPECT_EQ(mark.r + mark.g + mark.b, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScreenCaptureTest,
                         ::testing::Values(platform::ScreenGrabberKind::SharedMemory,
                                           platform::ScreenGrabberKind::GetImage),
                         [](const auto& info) {
                           return info.param == platform::ScreenGrabberKind::SharedMemory
                                      ? std::string("SharedMemory")
                                      : std::string("GetImage");
                         });

TEST(ScreenGrabberFactory, PrefersSharedMemoryAndSaysSo) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
  std::string report;
  auto grabber = platform::OpenScreenGrabber(&report);
  ASSERT_TRUE(grabber) << report;
  EXPECT_STREQ(grabber->Name(), "MIT-SHM");
  EXPECT_NE(report.find("MIT-SHM"), std::string::npos) << report;
}

TEST(ScreenGrabberFactory, WithoutADisplayGivesUpWithAReason) {
  const char* saved = std::getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  setenv("DISPLAY", ":9999", 1);  // nothing listens there
  std::string report;
  auto grabber = platform::OpenScreenGrabber(&report);
  if (saved) setenv("DISPLAY", keep.c_str(), 1); else unsetenv("DISPLAY");
  EXPECT_FALSE(grabber);
  EXPECT_NE(report.find("no display connection"), std::string::npos) << report;
  EXPECT_EQ(report.find("GetImage not used"), std::string::npos) << "gave up after the first";
}

}  // namespace
