// The main window's layout (110) on a real desktop through vpskinview: the tab
// strip and its pages, hover and pushed states of an image button, clicks
// reported with their ids, and the language switching without a restart,
// checked by the screen's pixels and by the notifications the view sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "desktop_screen.h"
#include "platform/profile.h"
#include "support/line_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kTeal = 0x14A39B, kRed = 0xE04343, kRedDark = 0xA32222;

bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  return true;
}

void Pointer(const std::string& xdotool_args) {
  ASSERT_EQ(std::system(("xdotool " + xdotool_args).c_str()), 0) << xdotool_args;
}

class SkinDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(screen_.IsOpen());
  }
  void TearDown() override {
    viewer_.Send("quit");
    viewer_.End();
  }

  // Starts the viewer on layout 110 with the pages wired to the tab strip and
  // waits for its 650 x 450 window.
  void Open(const std::string& locale) {
    ASSERT_TRUE(viewer_.Start(VP_SKINVIEW, {"110", "--texts", "--pages", "2000:2004,2005,2006"},
                              {{"XDG_CONFIG_HOME", config_.Path()},
                               {"LANG", locale},
                               {"LC_ALL", ""},
                               {"LC_MESSAGES", ""}}));
    ASSERT_TRUE(viewer_.WaitForLine("ready", 20s));
    for (int i = 0; i < 200 && window_.width == 0; ++i) {
      for (const ScreenWindow& w : screen_.ShownWindows("Velaport"))
        if (w.width == 650 && w.height == 450) window_ = w;
      if (window_.width == 0) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(window_.width, 650);
    // Drawn: the selected first tab shows.
    ASSERT_TRUE(PixelBecomes(30, 88, [](uint32_t p) { return Near(p, kTeal); }));
  }
  uint32_t Pixel(int x, int y) { return screen_.PixelAt(window_.x + x, window_.y + y); }
  // Waits until the pixel satisfies the test (the view paints after events).
  bool PixelBecomes(int x, int y, const std::function<bool(uint32_t)>& test) {
    for (int i = 0; i < 100; ++i) {
      if (test(Pixel(x, y))) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  void MoveTo(int x, int y) {
    Pointer("mousemove " + std::to_string(window_.x + x) + " " + std::to_string(window_.y + y));
  }
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    Pointer("click 1");
  }
  // The pixels of a rectangle of the window.
  std::vector<uint32_t> Region(int left, int top, int right, int bottom) {
    ScreenShot shot = screen_.Grab(window_);
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        pixels.push_back(shot.PixelAt(window_.x + x, window_.y + y));
    return pixels;
  }

  DesktopScreen screen_;
  TempDir config_;
  LineProcess viewer_;
  ScreenWindow window_;
};

TEST_F(SkinDesktopTest, TabStripSwitchesTheThreePages) {
  Open("en_US.UTF-8");
  // The real windows were placed on their elements: the connection code view
  // on the status page, the language list on the settings page.
  auto said = [&](const std::string& line) {
    return std::find(viewer_.Lines().begin(), viewer_.Lines().end(), line) != viewer_.Lines().end();
  };
  EXPECT_TRUE(said("notify 2 1057 483,70,628,215"));
  EXPECT_TRUE(said("notify 2 2007 218,225,303,235"));
  // Status tab selected; the status page's lock switch (on) at 170,160 of the page.
  EXPECT_TRUE(Near(Pixel(30, 88), kTeal)) << std::hex << Pixel(30, 88);
  EXPECT_FALSE(Near(Pixel(30, 133), kTeal));
  EXPECT_TRUE(Near(Pixel(198 + 170 + 8, 65 + 160 + 18), kTeal));

  ClickAt(100, 133);
  ASSERT_TRUE(viewer_.WaitForLine("notify 5 2000 1 0"));
  EXPECT_TRUE(PixelBecomes(30, 133, [](uint32_t p) { return Near(p, kTeal); }))
      << std::hex << Pixel(30, 133) << " " << Pixel(30, 88);
  EXPECT_FALSE(Near(Pixel(30, 88), kTeal));
  EXPECT_FALSE(Near(Pixel(198 + 170 + 8, 65 + 160 + 18), kTeal)) << "the status page is gone";
  // The settings page's automatic-start switch (on) at 310,70 of the page.
  EXPECT_TRUE(Near(Pixel(198 + 310 + 8, 65 + 70 + 18), kTeal));

  ClickAt(100, 180);
  ASSERT_TRUE(viewer_.WaitForLine("notify 5 2000 2 1"));
  EXPECT_TRUE(PixelBecomes(30, 180, [](uint32_t p) { return Near(p, kTeal); }));
  // The about page's QR picture at 20,95 of the page: black and white modules.
  std::vector<uint32_t> qr = Region(198 + 24, 65 + 99, 198 + 164, 65 + 239);
  size_t black = 0, white = 0;
  for (uint32_t p : qr) {
    black += p == 0x000000;
    white += p == 0xFFFFFF;
  }
  EXPECT_GT(black, qr.size() / 5);
  EXPECT_GT(white, qr.size() / 5);
  EXPECT_FALSE(Near(Pixel(198 + 310 + 8, 65 + 70 + 18), kTeal)) << "the settings page is gone";

  ClickAt(100, 88);
  ASSERT_TRUE(viewer_.WaitForLine("notify 5 2000 0 2"));
  EXPECT_TRUE(
      PixelBecomes(198 + 170 + 8, 65 + 160 + 18, [](uint32_t p) { return Near(p, kTeal); }));
}

TEST_F(SkinDesktopTest, ImageButtonShowsHoverAndPushedAndReportsItsId) {
  Open("en_US.UTF-8");
  const uint32_t normal = Pixel(606, 34);
  EXPECT_FALSE(Near(normal, kRed));
  MoveTo(612, 34);
  EXPECT_TRUE(PixelBecomes(606, 34, [](uint32_t p) { return Near(p, kRed); }))
      << std::hex << Pixel(606, 34);
  Pointer("mousedown 1");
  EXPECT_TRUE(PixelBecomes(606, 34, [](uint32_t p) { return Near(p, kRedDark); }));
  Pointer("mouseup 1");
  ASSERT_TRUE(viewer_.WaitForLine("notify 1 1036006 imgbtn"));
  MoveTo(400, 300);
  EXPECT_TRUE(PixelBecomes(606, 34, [&](uint32_t p) { return p == normal; }));

  ClickAt(572, 34);
  ASSERT_TRUE(viewer_.WaitForLine("notify 1 1036007 imgbtn"));
  // Pressing one button and letting go over another is no click.
  MoveTo(612, 34);
  Pointer("mousedown 1");
  MoveTo(572, 34);
  Pointer("mouseup 1");
  ClickAt(100, 133);
  std::string line;
  ASSERT_TRUE(
      viewer_.WaitFor([](const std::string& l) { return l.rfind("notify 5", 0) == 0; }, &line));
  size_t clicks = 0;
  for (const std::string& l : viewer_.Lines()) clicks += l.rfind("notify 1 ", 0) == 0;
  EXPECT_EQ(clicks, 2u) << "only the two completed clicks";
}

TEST_F(SkinDesktopTest, LanguageSwitchesWithoutRestart) {
  Open("zh_CN.UTF-8");
  // The settings tab's title: "设置" at first.
  auto title = [&] { return Region(30, 115, 170, 152); };
  std::vector<uint32_t> chinese = title();
  ASSERT_TRUE(viewer_.Send("lang 2"));  // lang_CH, lang_DE, lang_EN, lang_TW
  ASSERT_TRUE(viewer_.WaitForLine("lang lang_EN"));
  std::vector<uint32_t> english;
  for (int i = 0; i < 100 && (english.empty() || english == chinese); ++i) {
    std::this_thread::sleep_for(50ms);
    english = title();
  }
  EXPECT_NE(english, chinese) << "the title was drawn again in English";
  EXPECT_EQ(platform::GetProfileString("GENERAL", "Lang", "", config_.File("Velaport/config.ini")),
            "lang_EN");
  ASSERT_TRUE(viewer_.Send("lang 0"));
  ASSERT_TRUE(viewer_.WaitForLine("lang lang_CH"));
  std::vector<uint32_t> again;
  for (int i = 0; i < 100 && again != chinese; ++i) {
    std::this_thread::sleep_for(50ms);
    again = title();
  }
  EXPECT_EQ(again, chinese) << "back to the same Chinese rendering";
}

}  // namespace
