/*
 * Tests PcLockWatcher, which turns screen-saver ActiveChanged signals on D-Bus into PairingHandler
 * lock and unlock messages to paired devices. The first test starts a private dbus-daemon and
 * points both bus addresses at it, so that signals emitted there reach the watcher. The second
 * points both at a path with no bus and checks that SessionLockWatcher still starts, reports each
 * missing bus and has no sources. setenv changes the environment of the whole process and stays
 * set after each test.
 */
#include "receiver/link/pc_lock_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/settings_store.h"
#include "link_fakes.h"
#include "platform/process.h"
#include "receiver/link/client_list.h"
#include "receiver/link/pairing_handler.h"
#include "support/private_bus.h"

namespace {

class PcLockWatcherTest : public testing::Test {
 protected:
  std::vector<int> LockCommands() {
    std::vector<int> cmds;
    for (const auto& sent : sender_.Json()) cmds.push_back(JsonInt(sent.value, "cmd"));
    return cmds;
  }

  TempDir folder_;
  SettingsStore settings_{folder_.Path()};
  ManualClock clock_;
  RecordingSender sender_;
  ClientList clients_{clock_, sender_, 7990};
  PairingHandler pairing_{settings_, clients_, sender_};
};

TEST_F(PcLockWatcherTest, ScreenSaverSignalsReachPairedDevicesOncePerChange) {
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  PrivateBus bus(folder_.Path());
  ASSERT_TRUE(bus.Ready());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
  clients_.Add("phone", "10.0.0.5");

  PcLockWatcher watcher(pairing_);
  watcher.Start();
  // Both variables point at the same private bus, and the watcher reports two sources on it.
  EXPECT_EQ(watcher.SourceCount(), 2);
  ASSERT_TRUE(bus.EmitActiveChanged("org.freedesktop.ScreenSaver", true));
  ASSERT_TRUE(WaitUntil([&] { return pairing_.IsLocked(); }));
  // The same state from the other screen saver is not told twice.
  ASSERT_TRUE(bus.EmitActiveChanged("org.gnome.ScreenSaver", true));
  ASSERT_TRUE(bus.EmitActiveChanged("org.gnome.ScreenSaver", false));
  ASSERT_TRUE(WaitUntil([&] { return !pairing_.IsLocked(); }));
  watcher.Stop();
  // Three signals produce only 25 then 26, because the second true repeats the state already sent.
  EXPECT_EQ(LockCommands(), (std::vector<int>{25, 26}));
  for (const auto& sent : sender_.Json()) EXPECT_EQ(sent.address, "10.0.0.5");
}

TEST(SessionLockWatcherTest, AbsentBusesAreReportedAndTolerated) {
  TempDir folder;
  const std::string nowhere = "unix:path=" + folder.Path() + "/no-bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere.c_str(), 1);
  std::vector<std::string> reports;
  platform::SessionLockWatcher watcher;
  // The lock and unlock callbacks do nothing, and the third callback collects the reports, which
  // come system bus first, then session bus.
  ASSERT_TRUE(
      watcher.Start([] {}, [] {}, [&](const std::string& text) { reports.push_back(text); }));
  EXPECT_EQ(watcher.SourceCount(), 0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("system bus unavailable"), std::string::npos);
  EXPECT_NE(reports[1].find("session bus unavailable"), std::string::npos);
  watcher.Stop();
}

}  // namespace
