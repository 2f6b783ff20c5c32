// The annotation overlay on a real desktop, checked by the screen's pixels:
// once with a compositing manager running (the ARGB backend) and once
// without (the Shape backend). The processor runs in the test with a
// recording sender, so the replies and the pen echo are read directly.
// Needs a desktop (scripts/with-desktop.sh) and xcompmgr; skipped without.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "common/device_json.h"
#include "compositing_manager.h"
#include "desktop_screen.h"
#include "input/desktop_test_support.h"
#include "input/recorder_process.h"
#include "patch_window.h"
#include "platform/display.h"
#include "platform/overlay_window.h"
#include "platform/screen_metrics.h"
#include "receiver/control/vp_hid_annotation_processor.h"
#include "receiver/core/notification_center.h"
#include "receiver/link/link_fakes.h"
#include "toolbar_stand_in.h"

namespace {

constexpr uint32_t kRedPixel = 0xFF0000, kWhitePixel = 0xFFFFFF;

bool Xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments).c_str()) == 0;
}

class AnnotationDesktopTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no desktop (DISPLAY unset)";
    platform::InitDisplayThreads();
    ASSERT_TRUE(screen_.IsOpen());
    ASSERT_TRUE(platform::GetScreenAreas(&primary_, &desk_));
    if (GetParam()) {
      if (!compositor_.Start()) GTEST_SKIP() << "xcompmgr did not take the screen";
    } else if (platform::HasCompositingManager()) {
      GTEST_SKIP() << "another compositing manager runs on this desktop";
    }
    AnnotationEnvironment environment;
    environment.sender = &sender_;
    environment.notifications = &center_;
    environment.read_metrics = &VPHIDActionProcessor::ReadScreenMetrics;
    processor_ = std::make_unique<VPHIDAnnotationProcessor>(std::move(environment));
  }

  void TearDown() override {
    processor_.reset();
    compositor_.Stop();
  }

  void Command(int cmd, Json::Value fields = Json::Value(Json::objectValue)) {
    Json::Value command = MakeCommand(kActAnnotation, cmd);
    for (const std::string& name : fields.getMemberNames()) command[name] = fields[name];
    processor_->ProcessJsonCommand(command, 0x0100007F);  // from 127.0.0.1
  }
  void StartAnnotation() {
    Json::Value fields;
    fields["option"] = 0;
    Command(0, fields);
    ASSERT_TRUE(processor_->Overlay().IsRunning());
    EXPECT_STREQ(processor_->Overlay().BackendName(), GetParam() ? "ARGB" : "Shape");
  }
  void SetColour(const char* r, const char* g, const char* b) {
    Json::Value colour;
    colour["r"] = r;
    colour["g"] = g;
    colour["b"] = b;
    Command(2, colour);
  }
  void Pen(uint8_t code, double fx, double fy) {
    const auto x = static_cast<uint16_t>(fx * 65535), y = static_cast<uint16_t>(fy * 65535);
    const uint8_t packet[5] = {code, uint8_t(x >> 8), uint8_t(x), uint8_t(y >> 8), uint8_t(y)};
    processor_->ProcessBytePacket(packet, sizeof packet);
  }
  // A device stroke from (from, from) to (to, to) of the primary screen.
  void DiagonalStroke(double from, double to) {
    Pen(0xD1, from, from);
    for (int i = 1; i <= 16; ++i)
      Pen(0xD2, from + (to - from) * i / 16, from + (to - from) * i / 16);
    Pen(0xD3, to, to);
  }
  // The screen pixel at the fraction f along the primary screen's diagonal.
  int X(double f) const { return primary_.x + static_cast<int>(f * primary_.width); }
  int Y(double f) const { return primary_.y + static_cast<int>(f * primary_.height); }

  bool ScreenShows(int x, int y, uint32_t pixel) {
    return WaitUntil([&] { return screen_.PixelAt(x, y) == pixel; }, std::chrono::seconds(5));
  }

  std::vector<std::string> States() {
    std::vector<std::string> states;
    for (const SentJson& sent : sender_.Json())
      if (JsonInt(sent.value, "cmd") == 20) states.push_back(JsonString(sent.value, "state"));
    return states;
  }

  DesktopScreen screen_;
  platform::ScreenRect primary_, desk_;
  CompositingManager compositor_;
  RecordingSender sender_;
  NotificationCenter center_;
  std::unique_ptr<VPHIDAnnotationProcessor> processor_;
};

TEST_P(AnnotationDesktopTest, DeviceStrokeShowsWhereItMustAndTheEraserRemovesIt) {
  // Red top left, green top right, blue bottom left, white bottom right.
  PatchWindow patches(desk_.x, desk_.y, desk_.width, desk_.height);
  ASSERT_TRUE(patches.IsShown());
  ASSERT_TRUE(ScreenShows(X(0.75), Y(0.75), kWhitePixel));
  StartAnnotation();
  SetColour("255", "0", "0");
  DiagonalStroke(0.1, 0.9);

  // On the white quarter the stroke shows red along the line, 8 pixels wide
  // (its end shows last: the image goes to the screen a part at a time).
  ASSERT_TRUE(ScreenShows(X(0.89), Y(0.89), kRedPixel));
  for (double f : {0.6, 0.7, 0.8, 0.89}) {
    EXPECT_TRUE(ScreenShows(X(f), Y(f), kRedPixel)) << "at " << f;
    EXPECT_EQ(screen_.PixelAt(X(f) + 2, Y(f) - 1), kRedPixel) << "at " << f;
  }
  // Beyond its ends, beside it, and on the other quarters the desktop shows.
  EXPECT_EQ(screen_.PixelAt(X(0.95), Y(0.95)), kWhitePixel);
  EXPECT_EQ(screen_.PixelAt(X(0.7) + 20, Y(0.7) - 20), kWhitePixel);
  EXPECT_EQ(screen_.PixelAt(X(0.75), Y(0.25)), 0x00FF00u);
  EXPECT_EQ(screen_.PixelAt(X(0.25), Y(0.75)), 0x0000FFu);
  EXPECT_EQ(screen_.PixelAt(X(0.05), Y(0.05)), kRedPixel);

  Command(3);  // the eraser
  DiagonalStroke(0.1, 0.9);
  for (double f : {0.6, 0.7, 0.8, 0.89})
    EXPECT_TRUE(ScreenShows(X(f), Y(f), kWhitePixel)) << "erased at " << f;
  processor_->Overlay().Inspect([&](const OverlayCanvas& canvas, const auto&) {
    EXPECT_EQ(canvas.PixelAt(X(0.7) - desk_.x, Y(0.7) - desk_.y), 0u);
  });
}

TEST_P(AnnotationDesktopTest, KeyColourDrawsAsNearlyMagentaAndStaysVisible) {
  PatchWindow patches(desk_.x, desk_.y, desk_.width, desk_.height);
  ASSERT_TRUE(patches.IsShown());
  StartAnnotation();
  SetColour("255", "0", "255");
  DiagonalStroke(0.55, 0.9);
  EXPECT_TRUE(ScreenShows(X(0.7), Y(0.7), 0xFF00FE));
}

TEST_P(AnnotationDesktopTest, MouseStrokeIsDrawnAndEchoedNormalised) {
  PatchWindow patches(desk_.x, desk_.y, desk_.width, desk_.height);
  ASSERT_TRUE(patches.IsShown());
  StartAnnotation();
  const int x0 = X(0.6), y0 = Y(0.6), x1 = X(0.8), y1 = Y(0.8);
  std::string moves;
  for (int i = 1; i <= 10; ++i)
    moves += " mousemove " + std::to_string(x0 + (x1 - x0) * i / 10) + " " +
             std::to_string(y0 + (y1 - y0) * i / 10) + " sleep 0.02";
  ASSERT_TRUE(Xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) +
                      " sleep 0.1 mousedown 1" + moves + " mouseup 1"));
  EXPECT_TRUE(ScreenShows(X(0.7), Y(0.7), kRedPixel));

  ASSERT_TRUE(WaitUntil([&] {
    const auto sent = sender_.Bytes();
    return !sent.empty() && sent.back().payload[0] == 0xD3;
  }));
  const auto sent = sender_.Bytes();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front().payload[0], 0xD1);
  for (size_t i = 1; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i].payload[0], 0xD2) << i;
  const auto normalised = [](int value, int origin, int extent) {
    return static_cast<int>(std::trunc(static_cast<float>(value - origin) / extent * 65535.0f));
  };
  const auto value = [](const std::vector<uint8_t>& p, int at) { return p[at] << 8 | p[at + 1]; };
  EXPECT_EQ(value(sent.front().payload, 1), normalised(x0, primary_.x, primary_.width));
  EXPECT_EQ(value(sent.front().payload, 3), normalised(y0, primary_.y, primary_.height));
  EXPECT_EQ(value(sent.back().payload, 1), normalised(x1, primary_.x, primary_.width));
  EXPECT_EQ(value(sent.back().payload, 3), normalised(y1, primary_.y, primary_.height));
  for (const SentBytes& datagram : sent) {
    EXPECT_EQ(datagram.address, "127.0.0.1");
    EXPECT_EQ(datagram.port, kDeviceUdpPort);
  }
}

TEST_P(AnnotationDesktopTest, StopByCommandLeavesNoTraceAndClicksReachApplicationsAgain) {
  RecorderProcess window;  // white, covers the screen, prints the clicks it gets
  ASSERT_TRUE(window.Start());
  ASSERT_TRUE(ScreenShows(X(0.7), Y(0.7), kWhitePixel));
  StartAnnotation();
  DiagonalStroke(0.1, 0.9);
  ASSERT_TRUE(ScreenShows(X(0.7), Y(0.7), kRedPixel));
  // While the overlay is up, a click draws instead of reaching the window.
  ASSERT_TRUE(
      Xdotool("mousemove " + std::to_string(X(0.3)) + " " + std::to_string(Y(0.7)) + " click 1"));
  EXPECT_TRUE(ScreenShows(X(0.3), Y(0.7), kRedPixel));

  Command(1);
  EXPECT_FALSE(processor_->Overlay().IsRunning());
  EXPECT_EQ(States(), (std::vector<std::string>{"on", "off"}));
  for (double f : {0.1, 0.3, 0.5, 0.7, 0.9})
    EXPECT_TRUE(ScreenShows(X(f), Y(f), kWhitePixel)) << "trace at " << f;
  EXPECT_TRUE(ScreenShows(X(0.3), Y(0.7), kWhitePixel));

  const std::string at = std::to_string(X(0.4)) + " " + std::to_string(Y(0.6));
  ASSERT_TRUE(Xdotool("mousemove " + at + " click 1"));
  EXPECT_TRUE(window.WaitFor(Is("button_press 1 " + at)));
  for (const std::string& line : window.Lines())
    EXPECT_NE(line, "button_press 1 " + std::to_string(X(0.3)) + " " + std::to_string(Y(0.7)))
        << "the click on the overlay reached the window";
}

TEST_P(AnnotationDesktopTest, TheToolbarIsKeptAboveTheOverlayOnceItAppears) {
  ToolbarStandIn toolbar(X(0.5), Y(0.5), 152, 64);
  int cx = 0, cy = 0;
  ASSERT_TRUE(toolbar.Centre(&cx, &cy));
  ASSERT_TRUE(ScreenShows(cx, cy, 0x0000FF));
  StartAnnotation();
  // A stroke across the toolbar: the overlay lies above it, so it shows there.
  const double fy = static_cast<double>(cy - primary_.y) / primary_.height;
  const double from = static_cast<double>(cx - 200 - primary_.x) / primary_.width;
  const double to = static_cast<double>(cx + 200 - primary_.x) / primary_.width;
  const auto across = [&] {
    Pen(0xD1, from, fy);
    for (int i = 1; i <= 8; ++i) Pen(0xD2, from + (to - from) * i / 8, fy);
    Pen(0xD3, to, fy);
  };
  across();
  ASSERT_TRUE(ScreenShows(cx, cy, kRedPixel));

  const ToolbarWindowId id = toolbar.Id();
  center_.Post(kVPToolbarAppearNotification, &id);
  EXPECT_TRUE(ScreenShows(cx, cy, 0x0000FF)) << "the toolbar stays under the overlay";
  std::printf("toolbar %lx\n", toolbar.Id()); std::system("xwininfo -root -children | head -12; xwininfo -tree -id $(xdotool search --name 'toolbar stand-in' | head -1) | head");
  across();  // drawing again does not cover it
  EXPECT_TRUE(ScreenShows(cx - 150, cy, kRedPixel));
  EXPECT_EQ(screen_.PixelAt(cx, cy), 0x0000FFu);
}

INSTANTIATE_TEST_SUITE_P(Desktop, AnnotationDesktopTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithCompositor" : "WithoutCompositor";
                         });

// The window thread's queue is bounded: a device that floods pen points while
// the screen lags loses points, never the receiver's memory, and the sender
// never waits.
TEST(OverlayWindowDesktop, AFloodOfTasksIsBoundedAndNeverBlocksTheSender) {
  if (!HaveDisplay()) GTEST_SKIP() << "no desktop (DISPLAY unset)";
  platform::InitDisplayThreads();
  struct NoInput : platform::OverlayClient {
    void OnLocalPointer(platform::OverlayPointer, OverlayPoint, OverlayCanvas&) override {}
  } client;
  platform::OverlayWindowResult opened = platform::OpenOverlayWindow(&client);
  ASSERT_EQ(opened.error, 0) << opened.report;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blocked;
  ASSERT_TRUE(opened.window->Post([&](OverlayCanvas&) {
    blocked.set_value();
    released.wait();
  }));
  blocked.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  int accepted = 0, ran = 0;
  for (int i = 0; i < 10000; ++i) accepted += opened.window->Post([&](OverlayCanvas&) { ++ran; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(accepted, 4096);
  release.set_value();
  // Once the queue has drained, tasks are taken again.
  ASSERT_TRUE(WaitUntil([&] { return opened.window->Send([](OverlayCanvas&) {}); }));
  EXPECT_EQ(ran, 4096);
}

}  // namespace
