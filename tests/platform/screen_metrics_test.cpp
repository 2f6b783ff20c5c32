// The screen's size as the input layer reads it, on a desktop of the test's
// own (Xvnc) whose size changes while the receiver runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/screen_metrics.h"
#include "support/vnc_desktop.h"

namespace {

platform::ScreenRect DeskSeenByAThread(bool new_thread) {
  platform::ScreenRect primary, desk;
  if (new_thread)
    std::thread([&] { platform::GetScreenAreas(&primary, &desk); }).join();
  else
    platform::GetScreenAreas(&primary, &desk);
  return desk;
}

TEST(ScreenMetricsTest, SizeChangesAreSeenByEveryThreadWithoutARestart) {
  VncDesktop desktop(1366, 768);
  ASSERT_TRUE(desktop.IsRunning()) << "Xvnc (tigervnc-standalone-server) did not start";
  // Before the first question: the connection behind it goes to this desktop.
  setenv("DISPLAY", desktop.Display().c_str(), 1);
  ASSERT_EQ(DeskSeenByAThread(false).width, 1366);
  ASSERT_TRUE(desktop.Resize(1920, 1080));
  for (bool new_thread : {false, true}) {
    const platform::ScreenRect desk = DeskSeenByAThread(new_thread);
    EXPECT_EQ(desk.width, 1920) << (new_thread ? "a new thread" : "the first thread");
    EXPECT_EQ(desk.height, 1080);
  }
  EXPECT_EQ(platform::GetSystemMetrics(platform::kSmCxVirtualScreen), 1920);
  EXPECT_EQ(platform::GetSystemMetrics(platform::kSmCxScreen), 1920);
}

}  // namespace
