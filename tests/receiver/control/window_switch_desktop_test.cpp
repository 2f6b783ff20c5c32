// "switch_window" keys on a real desktop (a window manager of its own):
// the processor's command goes through the switcher to the window manager,
// and the active window walks through the candidates as the stacking order
// lists them at each switch. Skipped without a desktop.
#include <gtest/gtest.h>
#include <json/value.h>

#include <vector>

#include "common/hid_action_processor.h"
#include "input/recording_input_sink.h"
#include "platform/desktop_windows.h"
#include "receiver/control/window_switcher.h"
#include "receiver/core/notification_center.h"
#include "support/desk_windows.h"

namespace {

class WindowSwitchDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(desk.IsOpen());
    processor.SetWindowSwitcher([this] { switcher.SwitchWindow(); });
  }

  // One "switch_window" key from a device, as the packet thread delivers it.
  void SendSwitchKey(const std::string& key = "switch_window") {
    Json::Value command;
    command["act"] = 2;
    command["cmd"] = 2;
    command["key"] = key;
    processor.ProcessJsonCommand(command, 0x0A000007);
  }

  // Sends the key and expects the window at position of the candidates as
  // they stand right before the switch to become active; returns it.
  Window SwitchExpecting(size_t position) {
    const auto candidates = platform::TaskSwitchWindows();
    EXPECT_GT(candidates.size(), position);
    if (candidates.size() <= position) return None;
    const Window expected = candidates[position];
    SendSwitchKey();
    EXPECT_TRUE(WaitUntil([&] { return desk.Active() == expected; }))
        << "position " << position << " not activated";
    return expected;
  }

  DeskWindows desk;
  RecordingInputSink sink;
  VPHIDActionProcessor processor{sink, VPHIDActionProcessor::ForeignInput::kForward};
  DesktopSwitchableWindows desktop;
  NotificationCenter center;
  WindowSwitcher switcher{desktop, center};
};

TEST_F(WindowSwitchDesktopTest, ThreeWindowsFourKeysActivatePositionsZeroOneTwoZero) {
  const Window a = desk.Open("switch A", DeskWindows::Kind{}, 100, 100);
  const Window b = desk.Open("switch B", DeskWindows::Kind{}, 400, 100);
  const Window c = desk.Open("switch C", DeskWindows::Kind{}, 700, 100);
  ASSERT_NE(a, None);
  ASSERT_NE(b, None);
  ASSERT_NE(c, None);
  // Windows no switcher offers: a utility window on top, a dialog owned by
  // A, and one that keeps itself off the task bar.
  ASSERT_NE(desk.Open("utility", {.type = "_NET_WM_WINDOW_TYPE_UTILITY"}, 100, 400), None);
  ASSERT_NE(desk.Open("owned", {.type = "_NET_WM_WINDOW_TYPE_DIALOG", .owner = a}, 400, 400), None);
  ASSERT_NE(desk.Open("no task bar", {.skip_taskbar = true}, 700, 400), None);
  EXPECT_EQ(platform::TaskSwitchWindows(), (std::vector<platform::WindowHandle>{c, b, a}));

  // Each activation raises the window, so the list changes between the keys:
  // C (top), then B, then A, then A again at position 0.
  EXPECT_EQ(SwitchExpecting(0), c);
  EXPECT_EQ(SwitchExpecting(1), b);
  EXPECT_EQ(SwitchExpecting(2), a);
  EXPECT_EQ(SwitchExpecting(0), a);
  EXPECT_EQ(switcher.SwitchIndex(), 1);
  EXPECT_TRUE(sink.calls.empty());
}

TEST_F(WindowSwitchDesktopTest, AMinimisedWindowIsRestoredWhenChosen) {
  const Window a = desk.Open("restore A", DeskWindows::Kind{}, 100, 100);
  const Window b = desk.Open("restore B", DeskWindows::Kind{}, 400, 100);
  ASSERT_NE(a, None);
  ASSERT_NE(b, None);
  ASSERT_TRUE(desk.Minimise(b));
  EXPECT_TRUE(platform::IsWindowMinimised(b));
  // Wherever the window manager lists the minimised window, two keys reach it.
  bool restored = false;
  for (size_t position = 0; position < 2; ++position) {
    if (SwitchExpecting(position) != b) continue;
    EXPECT_TRUE(WaitUntil([&] { return !desk.IsIconic(b); }));
    EXPECT_FALSE(platform::IsWindowMinimised(b));
    restored = true;
  }
  EXPECT_TRUE(restored);
}

TEST_F(WindowSwitchDesktopTest, OtherKeysAndADisconnectionChangeNothingOnTheDesktop) {
  const Window a = desk.Open("key A", DeskWindows::Kind{}, 100, 100);
  const Window b = desk.Open("key B", DeskWindows::Kind{}, 400, 100);
  ASSERT_NE(a, None);
  ASSERT_NE(b, None);
  ASSERT_TRUE(WaitUntil([&] { return desk.Active() == b; }));
  SendSwitchKey("switch_windows");
  SendSwitchKey("Switch_window");
  EXPECT_EQ(switcher.SwitchIndex(), 0);
  EXPECT_EQ(SwitchExpecting(0), b);
  EXPECT_EQ(SwitchExpecting(1), a);
  // After any client leaves, the walk starts again from the top.
  const std::string label = "phone(10.0.0.7)";
  center.Post(kClientDisconnectedNotification, &label);
  EXPECT_EQ(SwitchExpecting(0), a);
}

}  // namespace
