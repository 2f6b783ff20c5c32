// The switch index over a fake desktop: the walk through the stacking order,
// the wrap at the end, a list that shrinks, no candidate, and the reset by
// any client's disconnection.
#include "receiver/control/window_switcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/core/notification_center.h"

namespace {

class FakeWindows : public SwitchableWindows {
 public:
  std::vector<platform::WindowHandle> TaskSwitchWindows() override { return list; }
  bool ActivateWindow(platform::WindowHandle window) override {
    activated.push_back(window);
    return true;
  }
  std::vector<platform::WindowHandle> list;
  std::vector<platform::WindowHandle> activated;
};

class WindowSwitcherTest : public ::testing::Test {
 protected:
  // The windows activated by n switches.
  std::vector<platform::WindowHandle> Switch(int n) {
    windows.activated.clear();
    for (int i = 0; i < n; ++i) EXPECT_EQ(switcher.SwitchWindow(), 0);
    return windows.activated;
  }

  FakeWindows windows;
  NotificationCenter center;
  WindowSwitcher switcher{windows, center};
};

using Handles = std::vector<platform::WindowHandle>;

TEST_F(WindowSwitcherTest, WalksTheStackingOrderAndWraps) {
  windows.list = {0x10, 0x20, 0x30};
  EXPECT_EQ(Switch(4), (Handles{0x10, 0x20, 0x30, 0x10}));
  EXPECT_EQ(switcher.SwitchIndex(), 1);
  EXPECT_EQ(switcher.LastWindow(), 0x10u);
}

TEST_F(WindowSwitcherTest, ListRebuiltOnEverySwitch) {
  windows.list = {0x10, 0x20, 0x30};
  EXPECT_EQ(Switch(2), (Handles{0x10, 0x20}));
  // The window at the index now is another one: the list is the desktop's of
  // the moment.
  windows.list = {0x20, 0x10, 0x30};
  EXPECT_EQ(Switch(1), (Handles{0x30}));
  // The list shrank below the index: back to the first.
  windows.list = {0x40};
  EXPECT_EQ(Switch(2), (Handles{0x40, 0x40}));
}

TEST_F(WindowSwitcherTest, NoCandidateActivatesNothingAndKeepsTheIndex) {
  windows.list = {0x10, 0x20, 0x30};
  Switch(2);
  windows.list.clear();
  EXPECT_TRUE(Switch(3).empty());
  EXPECT_EQ(switcher.SwitchIndex(), 2);
  windows.list = {0x10, 0x20, 0x30};
  EXPECT_EQ(Switch(1), (Handles{0x30}));
}

TEST_F(WindowSwitcherTest, AnyDisconnectionResetsTheIndex) {
  windows.list = {0x10, 0x20, 0x30};
  Switch(2);
  const std::string label = "phone(10.0.0.7)";
  center.Post(kClientConnectedNotification, &label);
  EXPECT_EQ(switcher.SwitchIndex(), 2);
  center.Post(kClientDisconnectedNotification, &label);
  EXPECT_EQ(switcher.SwitchIndex(), 0);
  EXPECT_EQ(Switch(1), (Handles{0x10}));
}

TEST_F(WindowSwitcherTest, DestroyedSwitcherLeavesTheCenter) {
  {
    WindowSwitcher second(windows, center);
    EXPECT_EQ(center.Observers(kClientDisconnectedNotification).size(), 2u);
  }
  EXPECT_EQ(center.Observers(kClientDisconnectedNotification).size(), 1u);
}

}  // namespace
