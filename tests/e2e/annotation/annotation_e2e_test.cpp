// Drawing over the PC's screen from an emulated device, through Velaport on
// the test's desktop, checked by the screen's pixels: once with a compositing
// manager running and once without. The device and the receiver live in
// network namespaces of their own (root needed; skipped without, and
// without a desktop).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "annotation_pen.h"
#include "common/device_json.h"
#include "compositing_manager.h"
#include "desktop_screen.h"
#include "input/desktop_test_support.h"
#include "input/recorder_process.h"
#include "log_collector.h"
#include "overlay_stacking.h"
#include "platform/desktop_windows.h"
#include "platform/display.h"
#include "platform/screen_metrics.h"
#include "receiver_lab.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

constexpr uint32_t kStartMs = 15000;
constexpr uint32_t kAnswerMs = 5000;
constexpr uint32_t kRedPixel = 0xFF0000, kWhitePixel = 0xFFFFFF;

bool Xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments).c_str()) == 0;
}

uint16_t Normalised(double fraction) { return static_cast<uint16_t>(fraction * 65535); }

class AnnotationE2E : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    if (!lab_.IsReady()) GTEST_SKIP() << "network namespaces cannot be made here";
    platform::InitDisplayThreads();
    ASSERT_TRUE(screen_.IsOpen());
    ASSERT_TRUE(platform::GetScreenAreas(&primary_, &desk_));
    if (GetParam()) {
      ASSERT_TRUE(compositor_.Start()) << "xcompmgr did not take the screen";
    } else if (platform::HasCompositingManager()) {
      GTEST_SKIP() << "another compositing manager runs on this desktop";
    }
    // White, over the whole screen: the background, and where clicks land.
    ASSERT_TRUE(window_.Start());
    ASSERT_TRUE(log_.Start(lab_.ReceiverNs()));
    ASSERT_TRUE(lab_.StartReceiverOnDesktop(receiver_, folder_.File("receiver.log")));
    device_ = lab_.StartDevice(1);
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(WaitUntilDiscovered(*device_, ReceiverLab::ReceiverAddress(1), kStartMs));
    ASSERT_EQ(device_->PairAndWait("", kAnswerMs), "1");
    pen_ = std::make_unique<AnnotationPen>(*device_);
  }

  void TearDown() override {
    if (HasFailure()) {
      std::fprintf(stderr, "receiver output:\n%s\n",
                   ReadBytes(folder_.File("receiver.log")).c_str());
    }
    pen_.reset();
    if (device_) device_->Stop();
    receiver_.End();
    compositor_.Stop();
  }

  int X(double f) const { return primary_.x + static_cast<int>(f * primary_.width); }
  int Y(double f) const { return primary_.y + static_cast<int>(f * primary_.height); }
  bool ScreenShows(double f, uint32_t pixel) { return ScreenShowsAt(X(f), Y(f), pixel); }
  bool ScreenShowsAt(int x, int y, uint32_t pixel) {
    return WaitUntil([&] { return screen_.PixelAt(x, y) == pixel; }, std::chrono::seconds(5));
  }
  std::vector<PenPoint> Diagonal() {
    return AnnotationPen::Line({Normalised(0.1), Normalised(0.1)},
                               {Normalised(0.9), Normalised(0.9)}, 32);
  }
  // Starts drawing and waits for "on"; the receiver logs which window
  // backend it chose and why.
  void StartDrawing() {
    const size_t from = device_->MessageCount();
    ASSERT_EQ(pen_->Start(), 0);
    ASSERT_EQ(pen_->WaitState(kAnswerMs, from), "on");
    EXPECT_TRUE(log_.WaitForLine(GetParam() ? "annotation overlay: ARGB (a compositing manager"
                                            : "annotation overlay: Shape (no compositing manager",
                                 kAnswerMs));
  }
  // How many "off" answers arrived from from_index on.
  int OffCount(size_t from_index) {
    int count = 0;
    const auto messages = device_->Messages();
    for (size_t i = from_index; i < messages.size(); ++i)
      if (messages[i].IsCommand(kActAnnotation, AnnotationPen::kCmdState) &&
          JsonString(messages[i].json, "state") == "off")
        ++count;
    return count;
  }

  ReceiverLab lab_{1};
  TempDir folder_;
  DesktopScreen screen_;
  platform::ScreenRect primary_, desk_;
  CompositingManager compositor_;
  RecorderProcess window_;
  LogCollector log_;
  NamespaceProcess receiver_;
  std::unique_ptr<DeviceEmulator> device_;
  std::unique_ptr<AnnotationPen> pen_;
};

TEST_P(AnnotationE2E, DeviceStrokeShowsEraserRemovesItAndStopLeavesNoTrace) {
  StartDrawing();
  const size_t from = device_->MessageCount();
  ASSERT_EQ(pen_->SetColour(255, 0, 0), 0);
  ASSERT_EQ(pen_->SetWidth(8), 0);
  ASSERT_TRUE(pen_->WaitAnswer(23, kAnswerMs, from));
  ASSERT_TRUE(pen_->Stroke(Diagonal()));

  // Red along the line, 8 pixels wide; the window shows everywhere else.
  ASSERT_TRUE(ScreenShows(0.9 - 0.01, kRedPixel));
  for (double f : {0.1, 0.3, 0.5, 0.7, 0.89}) {
    EXPECT_TRUE(ScreenShows(f, kRedPixel)) << "at " << f;
    EXPECT_EQ(screen_.PixelAt(X(f) + 2, Y(f) - 1), kRedPixel) << "at " << f;
    EXPECT_EQ(screen_.PixelAt(X(f) + 20, Y(f) - 20), kWhitePixel) << "beside " << f;
  }
  // (The toolbar stands at the bottom-right corner, below this point.)
  EXPECT_EQ(screen_.PixelAt(X(0.95), Y(0.85)), kWhitePixel);
  EXPECT_EQ(screen_.PixelAt(X(0.05), Y(0.05)), kWhitePixel);
  EXPECT_EQ(screen_.PixelAt(X(0.8), Y(0.2)), kWhitePixel);

  // Commands come by TCP and pen points by UDP, which may overtake them: a
  // phone waits for the answer before it draws on, and so does the test.
  size_t before = device_->MessageCount();
  ASSERT_EQ(pen_->Eraser(), 0);
  ASSERT_TRUE(pen_->WaitAnswer(22, kAnswerMs, before));
  ASSERT_TRUE(pen_->Stroke(Diagonal()));
  for (double f : {0.1, 0.3, 0.5, 0.7, 0.89}) EXPECT_TRUE(ScreenShows(f, kWhitePixel)) << f;

  // Drawn again, then stopped: nothing stays, and the PC's clicks reach the
  // window again.
  before = device_->MessageCount();
  ASSERT_EQ(pen_->SetColour(255, 0, 0), 0);
  ASSERT_TRUE(pen_->WaitAnswer(21, kAnswerMs, before));
  ASSERT_TRUE(pen_->Stroke(Diagonal()));
  ASSERT_TRUE(ScreenShows(0.5, kRedPixel));
  const size_t before_stop = device_->MessageCount();
  ASSERT_EQ(pen_->Stop(), 0);
  ASSERT_EQ(pen_->WaitState(kAnswerMs, before_stop), "off");
  for (double f : {0.1, 0.3, 0.5, 0.7, 0.89}) EXPECT_TRUE(ScreenShows(f, kWhitePixel)) << f;
  const std::string at = std::to_string(X(0.4)) + " " + std::to_string(Y(0.6));
  ASSERT_TRUE(Xdotool("mousemove " + at + " click 1"));
  EXPECT_TRUE(window_.WaitFor(Is("button_press 1 " + at)));
  EXPECT_EQ(OffCount(before_stop), 1);
}

TEST_P(AnnotationE2E, MouseStrokeAtThePcReachesTheDeviceNormalised) {
  // No slide show runs: annotating one is refused, and the PC's click still
  // reaches the window.
  size_t from_index = device_->MessageCount();
  ASSERT_EQ(pen_->Start(2), 0);
  EXPECT_EQ(pen_->WaitState(kAnswerMs, from_index), "off");
  const std::string free_click = std::to_string(X(0.2)) + " " + std::to_string(Y(0.2));
  ASSERT_TRUE(Xdotool("mousemove " + free_click + " click 1"));
  EXPECT_TRUE(window_.WaitFor(Is("button_press 1 " + free_click)));

  StartDrawing();
  const size_t from = device_->MessageCount();
  const int x0 = X(0.3), y0 = Y(0.4), x1 = X(0.6), y1 = Y(0.7);
  std::string moves;
  for (int i = 1; i <= 12; ++i)
    moves += " mousemove " + std::to_string(x0 + (x1 - x0) * i / 12) + " " +
             std::to_string(y0 + (y1 - y0) * i / 12) + " sleep 0.02";
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) +
                      " sleep 0.1 mousedown 1" + moves + " mouseup 1"));
  EXPECT_TRUE(ScreenShowsAt((x0 + x1) / 2, (y0 + y1) / 2, kRedPixel));
  std::vector<PenEcho> echoes;
  ASSERT_TRUE(WaitUntil(
      [&] {
        echoes = pen_->Echoes(from);
        return !echoes.empty() && echoes.back().code == 0xD3;
      },
      std::chrono::seconds(5)));
  ASSERT_GE(echoes.size(), 3u);
  EXPECT_EQ(echoes.front().code, 0xD1);
  for (size_t i = 1; i + 1 < echoes.size(); ++i) EXPECT_EQ(echoes[i].code, 0xD2) << i;
  const auto normalised = [](int value, int origin, int extent) {
    return static_cast<int>(std::trunc(static_cast<float>(value - origin) / extent * 65535.0f));
  };
  EXPECT_EQ(echoes.front().point.x, normalised(x0, primary_.x, primary_.width));
  EXPECT_EQ(echoes.front().point.y, normalised(y0, primary_.y, primary_.height));
  EXPECT_EQ(echoes.back().point.x, normalised(x1, primary_.x, primary_.width));
  EXPECT_EQ(echoes.back().point.y, normalised(y1, primary_.y, primary_.height));
  // The window under the overlay got none of it.
  for (const std::string& line : window_.Lines())
    if (line.rfind("button_press", 0) == 0) {
      EXPECT_EQ(line, "button_press 1 " + free_click);
    }
}

// The person at the PC ends the annotation with the toolbar's stop button:
// the toolbar stands above the overlay in the bottom-right corner (above the
// work area), the click reaches it through the overlay, overlay and toolbar
// go, the device hears "off" once, and its own stop afterwards finds nothing
// left to remove.
TEST_P(AnnotationE2E, ToolbarStopButtonEndsTheAnnotationOnce) {
  platform::ScreenRect work;
  ASSERT_TRUE(platform::GetWorkArea(&work));
  const int left = primary_.width - 165, top = work.y + work.height - 65;
  const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  const auto toolbar_shown = [&] {
    return PixelNear(screen_.PixelAt(left + 79, top + 21), 0xE04343);  // the stop button's face
  };
  StartDrawing();
  ASSERT_TRUE(pen_->Stroke(Diagonal()));
  ASSERT_TRUE(ScreenShows(0.5, kRedPixel));
  ASSERT_TRUE(WaitUntil(toolbar_shown, std::chrono::seconds(5)));
  // Its pixels show through the overlay's input window too: the click is
  // only the button's once the toolbar stands above both overlay windows.
  ASSERT_TRUE(WaitUntil([&] { return ShownAboveOverlay(left, top, 152, 64); },
                        std::chrono::seconds(5)));

  const size_t before_stop = device_->MessageCount();
  ASSERT_TRUE(Xdotool("mousemove " + at(left + 107, top + 38) + " click 1"));
  ASSERT_EQ(pen_->WaitState(kAnswerMs, before_stop), "off");
  for (double f : {0.1, 0.5, 0.89}) EXPECT_TRUE(ScreenShows(f, kWhitePixel)) << f;
  EXPECT_TRUE(ScreenShowsAt(left + 79, top + 21, kWhitePixel));
  EXPECT_TRUE(Xdotool("mousemove " + at(X(0.4), Y(0.6)) + " click 1"));
  EXPECT_TRUE(window_.WaitFor(Is("button_press 1 " + at(X(0.4), Y(0.6)))));
  EXPECT_EQ(OffCount(before_stop), 1);

  // The device's own stop later: answered, and nothing changes on the screen.
  const size_t later = device_->MessageCount();
  ASSERT_EQ(pen_->Stop(), 0);
  EXPECT_EQ(pen_->WaitState(kAnswerMs, later), "off");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(screen_.PixelAt(left + 79, top + 21), kWhitePixel);
  EXPECT_EQ(screen_.PixelAt(X(0.5), Y(0.5)), kWhitePixel);
  EXPECT_EQ(OffCount(before_stop), 2);
}

INSTANTIATE_TEST_SUITE_P(Desktop, AnnotationE2E, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithCompositor" : "WithoutCompositor";
                         });

}  // namespace
