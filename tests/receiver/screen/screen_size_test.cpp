// Capture and encoding of a real X desktop whose size changes: Xvnc (no
// network listener) at 1366 x 768 showing a window of four patches, scaled up
// to 1920 x 1080 by the encoder; then `xrandr -s` to 1920 x 1080 and back
// while capture runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "decode_stream.h"
#include "mirror_source.h"
#include "patch_window.h"
#include "receiver/media/mirror_decoder.h"
#include "receiver/screen/vp_capture_manager.h"
#include "receiver/screen/vp_h264_encoder.h"
#include "screen_fakes.h"
#include "support/wait_until.h"
#include "vnc_desktop.h"

namespace {

using namespace std::chrono_literals;

int LumaAt(const AVFrame* f, int x, int y) { return f->data[0][y * f->linesize[0] + x]; }

class ScreenSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop_.IsRunning()) << "Xvnc (tigervnc-standalone-server) did not start";
    // Everything on this thread's X connections goes to the test's own desktop.
    setenv("DISPLAY", desktop_.Display().c_str(), 1);
  }

  bool LatestIs(int width, int height) {
    CapturedFrame frame;
    const bool match = capture_.AcquireLatest(&frame) && frame.width == width &&
                       frame.height == height;
    capture_.ReleaseFrame();
    return match;
  }

  VncDesktop desktop_{1366, 768};
  VPCaptureManager capture_{
      [](std::string* report) { return platform::OpenScreenGrabber(report); }};
  RecordingNalSink sink_;
};

TEST_F(ScreenSizeTest, ASmallScreenIsScaledUpAndSizeChangesGoOn) {
  PatchWindow window(0, 0, 1366, 768);
  ASSERT_TRUE(window.IsShown());
  VPH264Encoder encoder(capture_, sink_, SystemScreenClock::Instance());
  capture_.StartCapture();
  encoder.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return LatestIs(1366, 768) && encoder.PicturesEncoded() >= 3; }));

  ASSERT_TRUE(desktop_.Resize(1920, 1080));
  ASSERT_TRUE(WaitUntil([&] { return LatestIs(1920, 1080); })) << "capture kept the old size";
  uint64_t pictures = encoder.PicturesEncoded();
  ASSERT_TRUE(WaitUntil([&] { return encoder.PicturesEncoded() >= pictures + 3; }));
  ASSERT_TRUE(desktop_.Resize(1366, 768));
  ASSERT_TRUE(WaitUntil([&] { return LatestIs(1366, 768); }));
  pictures = encoder.PicturesEncoded();
  ASSERT_TRUE(WaitUntil([&] { return encoder.PicturesEncoded() >= pictures + 3; }));
  encoder.StopEncoder();
  capture_.StopCapture();

  int rejected = 0;
  std::vector<PicturePtr> decoded = DecodeAll(sink_.Stream(), &rejected);
  ASSERT_GE(decoded.size(), 9u);
  EXPECT_EQ(rejected, 0);
  for (const PicturePtr& p : decoded) {
    ASSERT_EQ(p->width, 1920);
    ASSERT_EQ(p->height, 1080);
  }
  // The last picture: the 1366 x 768 screen filling 1920 x 1080, its patches
  // where they belong (luma of red 81, green 145, blue 41, white 235).
  const AVFrame* last = decoded.back().get();
  EXPECT_NEAR(LumaAt(last, 480, 270), 81, 12);
  EXPECT_NEAR(LumaAt(last, 1440, 270), 145, 12);
  EXPECT_NEAR(LumaAt(last, 480, 810), 41, 12);
  EXPECT_NEAR(LumaAt(last, 1440, 810), 235, 12);
  EXPECT_NEAR(LumaAt(last, 1910, 1070), 235, 12) << "the screen's corner reaches the picture's";
}

}  // namespace
