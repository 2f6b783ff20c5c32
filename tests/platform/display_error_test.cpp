// Display errors on the test's desktop: logged once per kind, and the
// program goes on. Needs a desktop (scripts/with-desktop.sh); skipped without.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/display.h"
#include "platform/screen_metrics.h"

namespace {

std::mutex g_lines_lock;
std::vector<std::string> g_lines;

void CollectLine(std::string_view line) {
  std::lock_guard lock(g_lines_lock);
  g_lines.emplace_back(line);
}

size_t LinesWith(const std::string& text) {
  std::lock_guard lock(g_lines_lock);
  size_t count = 0;
  for (const auto& line : g_lines) count += line.find(text) != std::string::npos;
  return count;
}

class DisplayErrorTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    platform::InitDisplayThreads();
    platform::SetDisplayErrorSink(CollectLine);
  }
};

TEST_F(DisplayErrorTest, RequestOnAWindowThatIsGoneIsLoggedOnceAndTheProgramGoesOn) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, gone);
  const uint64_t before = platform::DisplayErrorCount();
  for (int i = 0; i < 3; ++i) {
    XMapWindow(display, gone);
    XSync(display, False);
  }
  EXPECT_EQ(platform::DisplayErrorCount(), before + 3);
  EXPECT_EQ(LinesWith("display error 3 (BadWindow"), 1u);
  XCloseDisplay(display);
}

// A requestor of the clipboard: asks for UTF8_STRING into a property of its
// window and reads the answer; or leaves before the answer comes.
class Requestor {
 public:
  Requestor() : display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
  }
  ~Requestor() {
    if (display_) XCloseDisplay(display_);
  }
  void Ask() {
    XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False),
                      XInternAtom(display_, "UTF8_STRING", False),
                      XInternAtom(display_, "VP_PASTE", False), window_, CurrentTime);
    XFlush(display_);
  }
  void Vanish() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  std::string Read() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != SelectionNotify || event.xselection.property == None) continue;
        Atom type;
        int format;
        unsigned long count, rest;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, event.xselection.property, 0, 1 << 16, True,
                           AnyPropertyType, &type, &format, &count, &rest, &data);
        std::string text(reinterpret_cast<char*>(data), count);
        XFree(data);
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<no answer>";
  }

 private:
  Display* display_;
  Window window_ = 0;
};

TEST_F(DisplayErrorTest, PasteRequestorThatVanishesLeavesTheClipboardServing) {
  ASSERT_TRUE(platform::SetClipboardText("kept text"));
  for (int i = 0; i < 20; ++i) {
    Requestor leaving;
    leaving.Ask();
    leaving.Vanish();
  }
  Requestor staying;
  staying.Ask();
  EXPECT_EQ(staying.Read(), "kept text");
}

}  // namespace

// Short-lived threads (a connection's worker, a send lane) ask for the
// screen's size while others come and go, and no other connection of the
// process is open. Connections opened and closed with each such thread
// corrupted the heap (CTest runs this without the allocator's per-thread
// cache, which otherwise hides the damage for a long time).
TEST_F(DisplayErrorTest, ShortLivedThreadsAskForTheScreenAllAtOnce) {
  std::atomic<int> width{0};
  std::thread([&] { width = platform::GetSystemMetrics(platform::kSmCxVirtualScreen); }).join();
  ASSERT_GT(width.load(), 0);
  std::atomic<int> wrong{0};
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < 3; ++lane)
    lanes.emplace_back([&] {
      for (int i = 0; i < 500; ++i)
        std::thread([&] {
          platform::ScreenRect primary, desk;
          if (!platform::GetScreenAreas(&primary, &desk) || desk.width != width) ++wrong;
        }).join();
    });
  for (auto& lane : lanes) lane.join();
  EXPECT_EQ(wrong.load(), 0);
}

// GTK grabs the server while it starts and, during the grab, sets an error
// handler, which takes the display library's global lock. A thread asking for
// the screen's size at that moment must not hold that lock while it waits for
// the grabbed server (opening a connection does), or both wait for ever.
TEST_F(DisplayErrorTest, AScreenQueryDuringAServerGrabLeavesTheGlobalLockFree) {
  ASSERT_TRUE(platform::ConnectDesktop());
  Display* toolkit = XOpenDisplay(nullptr);
  ASSERT_NE(toolkit, nullptr);
  XGrabServer(toolkit);
  XSync(toolkit, False);
  std::atomic<bool> answered{false};
  std::thread query([&] {
    platform::ScreenRect primary, desk;
    answered = platform::GetScreenAreas(&primary, &desk) && desk.width > 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the query waits on the server
  auto handler = std::async(std::launch::async, [] { return XSetErrorHandler(nullptr); });
  const bool handler_set =
      handler.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  XUngrabServer(toolkit);  // frees both sides whatever happened
  XFlush(toolkit);
  query.join();
  XSetErrorHandler(handler.get());  // ours again
  XCloseDisplay(toolkit);
  EXPECT_TRUE(handler_set) << "setting an error handler waited for the grabbed server";
  EXPECT_TRUE(answered);
}
