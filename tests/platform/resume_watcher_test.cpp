// The resume watcher against a private bus where the test plays logind:
// PrepareForSleep(false) after a sleep calls back, PrepareForSleep(true)
// (going to sleep) and the same signal from another sender do not.
#include "platform/resume_watcher.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// A message-bus connection to the private bus, so each caller gets its own unique name there; the
// result is null when the connection fails.
GDBusConnection* Connect(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The flush puts the signal on the bus before the next one is sent, so the three emissions in the
// test arrive in the order they are written.
void Emit(GDBusConnection* connection, bool going_to_sleep) {
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "PrepareForSleep",
                                g_variant_new("(b)", going_to_sleep), nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

TEST(ResumeWatcher, ResumeFromLogindCallsBackAndNothingElseDoes) {
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  TempDir folder;
  PrivateBus bus(folder.Path());
  ASSERT_TRUE(bus.Ready());
  // Set before Start so the watcher connects to the private bus instead of the machine's system
  // bus.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);

  GDBusConnection* logind = Connect(bus.Address());
  GDBusConnection* stranger = Connect(bus.Address());
  ASSERT_TRUE(logind && stranger);
  // With flags 0 the logind connection takes org.freedesktop.login1, so its signals come from the
  // name's owner while the stranger's identical signal does not.
  GVariant* owned = g_dbus_connection_call_sync(
      logind, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_TRUE(owned);
  g_variant_unref(owned);

  // The callback writes this counter while the test reads it by polling, hence the atomic.
  std::atomic<int> resumes{0};
  platform::ResumeWatcher watcher;
  ASSERT_TRUE(watcher.Start([&] { ++resumes; }, nullptr));
  Emit(stranger, false);  // not logind
  Emit(logind, true);     // going to sleep
  Emit(logind, false);    // back
  ASSERT_TRUE(WaitUntil([&] { return resumes == 1; }));
  Emit(logind, false);
  ASSERT_TRUE(WaitUntil([&] { return resumes == 2; }));
  // The pause lets any late callback from the stranger's or the going-to-sleep signal arrive
  // before the count is checked again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(resumes, 2);
  watcher.Stop();
  g_object_unref(logind);
  g_object_unref(stranger);
}

// The socket path lies in a fresh folder where nothing exists, so no bus answers there; Start must
// return false and call the report callback exactly once.
TEST(ResumeWatcher, WithoutASystemBusItReportsOnceAndDoesNotWatch) {
  TempDir folder;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.File("none")).c_str(), 1);
  std::vector<std::string> reports;
  platform::ResumeWatcher watcher;
  EXPECT_FALSE(watcher.Start([] {}, [&](const std::string& text) { reports.push_back(text); }));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("system bus unavailable"), std::string::npos);
}

}  // namespace
