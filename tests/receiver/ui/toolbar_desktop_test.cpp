// The annotation toolbar on a desktop of its own (a window manager, no other
// program's windows): the host turns the annotation notifications into the
// toolbar's messages on the main thread's loop, and the test, as the
// packet-processing thread would, posts them from a thread of its own and
// checks the window by its place, its pixels and the notifications it posts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_screen.h"
#include "platform/desktop_windows.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/core/notification_center.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/toolbar_dlg.h"
#include "receiver/ui/toolbar_host.h"
#include "support/desk_windows.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kStopFace = 0xE04343;  // the stop button's normal state

bool IsWhitish(uint32_t p) {
  return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
}

// The toolbar notifications as they arrive (on the main thread), with the
// window handle they carry.
class ToolbarRecorder : public SWINotificationObserver {
 public:
  explicit ToolbarRecorder(NotificationCenter& center) {
    for (const char* name : {kVPToolbarAppearNotification, kVPToolbarDisappearNotification,
                             kVPToolbarStopNotification})
      center.Subscribe(name, this);
  }
  void OnNotification(const std::string& name, const void* payload) override {
    std::lock_guard lock(lock_);
    posts_.push_back({name, *static_cast<const ToolbarWindowId*>(payload)});
  }
  std::vector<std::pair<std::string, platform::WindowHandle>> Posts() {
    std::lock_guard lock(lock_);
    return posts_;
  }
  // Waits until n notifications arrived.
  bool WaitForCount(size_t n) {
    return WaitUntil([&] { return Posts().size() >= n; });
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, platform::WindowHandle>> posts_;
};

BkEngine& Engine() {
  static BkEngine* engine = [] {
    auto* e = new BkEngine(VP_SKIN_DIR);
    EXPECT_EQ(e->Init(), 0);
    return e;
  }();
  return *engine;
}

class ToolbarDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_TRUE(desk.IsOpen());
    ASSERT_TRUE(screen.IsOpen());
  }

  // Runs a GTK loop serving the dispatcher on this (the main) thread with a
  // host whose owner plays the main window's part: the annotation
  // notifications become messages 2026 and the stop button's 2027 comes back,
  // each a task. The steps run on a thread of their own, as the device
  // link's threads do; the loop ends with them.
  void RunWithHost(const std::function<void()>& steps) {
    MainThreadDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    ToolbarHost host(
        Engine(), center, [&] { dispatcher.Post([&] { host.OnToolbarStop(); }); },
        [this](std::string_view key) { return key == "vela_annotation_stop" ? stop_text : "?"; });
    OwnerMessages owner(
        center, [&](int show) { dispatcher.Post([&host, show] { host.OnShowToolbar(show); }); });
    dispatcher.SetWakeHook([&dispatcher] { g_idle_add(Drain, &dispatcher); });
    std::thread worker([&] {
      steps();
      dispatcher.Quit();
    });
    gtk_main();
    worker.join();
    dispatcher.SetWakeHook(nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    dispatcher.DropPending();
  }

  static gboolean Drain(gpointer data) {
    auto* dispatcher = static_cast<MainThreadDispatcher*>(data);
    dispatcher->RunPending();
    if (dispatcher->HasQuit() && gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_REMOVE;
  }

  // The main window's observer: start and stop become message 2026.
  class OwnerMessages : public SWINotificationObserver {
   public:
    OwnerMessages(NotificationCenter& center, std::function<void(int)> message)
        : center_(center), message_(std::move(message)) {
      center_.Subscribe(kAnnotationStartNotification, this);
      center_.Subscribe(kAnnotationStopNotification, this);
    }
    ~OwnerMessages() override { center_.UnsubscribeAll(this); }
    void OnNotification(const std::string& name, const void*) override {
      message_(name == kAnnotationStartNotification ? 1 : 0);
    }

   private:
    NotificationCenter& center_;
    std::function<void(int)> message_;
  };

  // The toolbar's place on the screen; width 0 when the window is not shown.
  ScreenWindow Place(platform::WindowHandle handle) {
    ScreenWindow place;
    XWindowAttributes attributes{};
    Display* display = desk.Connection();
    if (!XGetWindowAttributes(display, handle, &attributes) || attributes.map_state != IsViewable)
      return place;
    Window child = None;
    XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &place.x, &place.y,
                          &child);
    place.id = handle;
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
  }
  bool IsShown(platform::WindowHandle handle) { return Place(handle).width > 0; }
  // Shown top-level windows of the toolbar's size.
  int ToolbarSizedWindows() {
    Display* display = desk.Connection();
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    int found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
      return -1;
    for (unsigned i = 0; i < count; ++i) {
      const ScreenWindow place = Place(children[i]);
      found += place.width == 152 && place.height == 64;
    }
    if (children) XFree(children);
    return found;
  }

  // White pixels (the caption) on the stop button, once it is drawn.
  int CaptionPixels(const ScreenWindow& toolbar) {
    ScreenShot shot;
    const int left = toolbar.x + 75, top = toolbar.y + 13;
    // Painted after mapping: wait for the button's face at its corner.
    WaitUntil([&] { return PixelNear(screen.PixelAt(left + 4, top + 8), kStopFace); });
    shot = screen.Grab(toolbar);
    int white = 0;
    for (int y = top; y < toolbar.y + 64; ++y)
      for (int x = left; x < toolbar.x + 140; ++x) white += IsWhitish(shot.PixelAt(x, y));
    return white;
  }

  DeskWindows desk;
  DesktopScreen screen;
  NotificationCenter center;
  ToolbarRecorder recorder{center};
  std::string stop_text = "Stop";
};

TEST_F(ToolbarDesktopTest, AppearsAboveTheWorkAreaInTheBottomRightWithoutTheFocus) {
  const Window app = desk.Open("application", DeskWindows::Kind{}, 1400, 600, 500, 440);
  ASSERT_NE(app, None);
  ASSERT_TRUE(WaitUntil([&] { return desk.Active() == app; }));
  RunWithHost([&] {
    center.Post(kAnnotationStartNotification);
    ASSERT_TRUE(recorder.WaitForCount(1));
    const auto [name, handle] = recorder.Posts()[0];
    EXPECT_EQ(name, kVPToolbarAppearNotification);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitUntil([&] { return IsShown(handle); }));
    // 1920 x 1080, no panel: the work area ends at the screen's bottom.
    const ScreenWindow toolbar = Place(handle);
    EXPECT_EQ(toolbar.x, 1920 - 165);
    EXPECT_EQ(toolbar.y, 1080 - 65);
    EXPECT_EQ(toolbar.width, 152);
    EXPECT_EQ(toolbar.height, 64);
    // Over the application's window, which keeps the focus.
    EXPECT_GT(CaptionPixels(toolbar), 0);
    // The application's window reaches under the toolbar's body.
    XMoveResizeWindow(desk.Connection(), app, 1400, 600, 500, 460);
    XFlush(desk.Connection());
    ASSERT_TRUE(WaitUntil([&] {
      const ScreenWindow under = Place(app);
      return under.y + under.height > toolbar.y + 20 && under.x + under.width > toolbar.x + 60;
    }));
    EXPECT_TRUE(PixelNear(screen.PixelAt(toolbar.x + 60, toolbar.y + 20), 0x1E2930, 40))
        << std::hex << screen.PixelAt(toolbar.x + 60, toolbar.y + 20);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(desk.Active(), app);
    EXPECT_TRUE(platform::TaskSwitchWindows() == std::vector<platform::WindowHandle>{app});
    // Raising the application keeps it below the toolbar.
    XRaiseWindow(desk.Connection(), app);
    XFlush(desk.Connection());
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(PixelNear(screen.PixelAt(toolbar.x + 60, toolbar.y + 20), 0x1E2930, 40));
  });
}

TEST_F(ToolbarDesktopTest, StandsOnAPanelThatShortensTheWorkArea) {
  ASSERT_NE(desk.Open("panel", {.type = "_NET_WM_WINDOW_TYPE_DOCK", .strut_bottom = 40}, 0, 1040,
                      1920, 40),
            None);
  ASSERT_TRUE(WaitUntil([&] {
    auto area = desk.WorkArea();
    return area.size() == 4 && area[1] + area[3] == 1040;
  }));
  RunWithHost([&] {
    center.Post(kAnnotationStartNotification);
    ASSERT_TRUE(recorder.WaitForCount(1));
    const platform::WindowHandle handle = recorder.Posts()[0].second;
    ASSERT_TRUE(WaitUntil([&] { return IsShown(handle); }));
    EXPECT_EQ(Place(handle).x, 1920 - 165);
    EXPECT_EQ(Place(handle).y, 1040 - 65);
  });
}

TEST_F(ToolbarDesktopTest, TheCaptionIsTheLanguageText) {
  // A wide caption whitens more of the button than a narrow one, and none
  // leaves it red (the document's own placeholder text is replaced).
  std::vector<int> white;
  for (const char* text : {"", "I", "WWWW"}) {
    stop_text = text;
    const size_t before = recorder.Posts().size();
    RunWithHost([&] {
      center.Post(kAnnotationStartNotification);
      ASSERT_TRUE(recorder.WaitForCount(before + 1));
      const platform::WindowHandle handle = recorder.Posts()[before].second;
      ASSERT_TRUE(WaitUntil([&] { return IsShown(handle); }));
      white.push_back(CaptionPixels(Place(handle)));
      center.Post(kAnnotationStopNotification);
      ASSERT_TRUE(recorder.WaitForCount(before + 2));
      ASSERT_TRUE(WaitUntil([&] { return !IsShown(handle); }));
    });
  }
  ASSERT_EQ(white.size(), 3u);
  EXPECT_EQ(white[0], 0);
  EXPECT_GT(white[1], 0);
  EXPECT_GT(white[2], 2 * white[1]);
}

TEST_F(ToolbarDesktopTest, StartedTwiceMakesOneToolbarAndStopRemovesIt) {
  RunWithHost([&] {
    center.Post(kAnnotationStartNotification);
    center.Post(kAnnotationStartNotification);
    ASSERT_TRUE(recorder.WaitForCount(1));
    const platform::WindowHandle handle = recorder.Posts()[0].second;
    ASSERT_TRUE(WaitUntil([&] { return IsShown(handle); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder.Posts().size(), 1u);
    EXPECT_EQ(ToolbarSizedWindows(), 1);

    center.Post(kAnnotationStopNotification);
    ASSERT_TRUE(recorder.WaitForCount(2));
    EXPECT_EQ(recorder.Posts()[1],
              std::make_pair(std::string(kVPToolbarDisappearNotification), handle));
    EXPECT_TRUE(WaitUntil([&] { return !IsShown(handle); }));
    // A second stop finds no toolbar.
    center.Post(kAnnotationStopNotification);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder.Posts().size(), 2u);
  });
}

TEST_F(ToolbarDesktopTest, StopButtonPostsTheStopAndRemovesTheToolbar) {
  RunWithHost([&] {
    center.Post(kAnnotationStartNotification);
    ASSERT_TRUE(recorder.WaitForCount(1));
    const platform::WindowHandle handle = recorder.Posts()[0].second;
    ASSERT_TRUE(WaitUntil([&] { return IsShown(handle); }));
    const ScreenWindow toolbar = Place(handle);
    ASSERT_GT(CaptionPixels(toolbar), 0);
    // A press on the pen button next to it is no stop.
    const auto click = [](int x, int y) {
      return std::system(
          ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1")
              .c_str());
    };
    ASSERT_EQ(click(toolbar.x + 25, toolbar.y + 30), 0);
    ASSERT_EQ(click(toolbar.x + 107, toolbar.y + 38), 0);
    ASSERT_TRUE(recorder.WaitForCount(2));
    EXPECT_EQ(recorder.Posts()[1], std::make_pair(std::string(kVPToolbarStopNotification), handle));
    EXPECT_TRUE(WaitUntil([&] { return !IsShown(handle); }));
    // The device's stop that follows finds no toolbar: no disappearance.
    center.Post(kAnnotationStopNotification);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(recorder.Posts().size(), 2u);
  });
}

}  // namespace
