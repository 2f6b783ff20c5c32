// The tray icon against a StatusNotifier watcher that the test plays on a
// private session bus: the icon registers, its menu holds the two items with
// their texts, activating each item over D-Bus (as a host does on a click)
// calls back, and without a watcher the icon waits and registers once one
// appears.
#include "receiver/ui/tray/tray_icon.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/line_process.h"
#include "support/status_notifier_watcher.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    // A bus of the test's own: no panel of the machine sees the icon.
    ASSERT_TRUE(bus_.Start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                                    "--address=unix:path=" + dir_.File("bus")}));
    ASSERT_TRUE(bus_.NextLine(&address_, 10s));
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus started on ours
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override { bus_.End(); }

  static void Pump(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) Pump(20ms);
    return done();
  }
  // Blocking D-Bus calls of a host run off the main thread, which keeps
  // serving the item meanwhile.
  static void OffMain(const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      work();
      finished = true;
    });
    PumpUntil([&] { return finished.load(); }, 30s);
    worker.join();
  }

  TempDir dir_;
  LineProcess bus_;
  std::string address_;
};

bool g_chinese = false;

std::string Texts(const std::string& key) {
  if (key == "vela_open_main_window") return g_chinese ? "打开主界面" : "Open main window";
  if (key == "vela_exit_program") return g_chinese ? "退出" : "Exit";
  return "UNKNOWN";
}

TEST_F(TrayIconTest, MenuItemsExistAndCallBack) {
  FakeWatcher watcher(address_);
  ASSERT_TRUE(watcher.IsOpen());
  int opened = 0, exited = 0;
  std::vector<bool> host_changes;
  CTrayIcon tray(
      {[&] { ++opened; }, [&] { ++exited; }, [&](bool has) { host_changes.push_back(has); }}, Texts,
      dir_.Path());
  tray.Start("Velaport");
  ASSERT_TRUE(PumpUntil([&] { return !watcher.item_path.empty() && tray.HasHost(); }));
  EXPECT_EQ(host_changes, std::vector<bool>{true});

  GDBusConnection* host = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  std::string menu_path;
  std::vector<MenuEntry> entries;
  OffMain([&] { entries = ReadMenu(host, watcher.item_sender, watcher.item_path, &menu_path); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Open main window");
  EXPECT_EQ(entries[1].label, "Exit");

  OffMain([&] { Click(host, watcher.item_sender, menu_path, entries[0].id); });
  EXPECT_TRUE(PumpUntil([&] { return opened == 1; }));
  EXPECT_EQ(exited, 0);
  OffMain([&] { Click(host, watcher.item_sender, menu_path, entries[1].id); });
  EXPECT_TRUE(PumpUntil([&] { return exited == 1; }));
  EXPECT_EQ(opened, 1);

  // A language change reaches the menu.
  g_chinese = true;
  tray.RefreshTexts();
  OffMain([&] { entries = ReadMenu(host, watcher.item_sender, watcher.item_path, &menu_path); });
  g_chinese = false;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "打开主界面");
  EXPECT_EQ(entries[1].label, "退出");
  tray.Stop();
  g_dbus_connection_close_sync(host, nullptr, nullptr);
  g_object_unref(host);
}

TEST_F(TrayIconTest, WithoutHostRunsOnAndRegistersWhenOneAppears) {
  std::vector<bool> host_changes;
  CTrayIcon tray({[] {}, [] {}, [&](bool has) { host_changes.push_back(has); }}, Texts,
                 dir_.Path());
  tray.Start("Velaport");
  Pump(1500ms);
  EXPECT_FALSE(tray.HasHost());
  // The panel starts (or restarts): the icon goes to it by itself.
  FakeWatcher watcher(address_);
  ASSERT_TRUE(watcher.IsOpen());
  ASSERT_TRUE(PumpUntil([&] { return tray.HasHost(); }));
  EXPECT_FALSE(watcher.item_path.empty());
  ASSERT_FALSE(host_changes.empty());
  EXPECT_TRUE(host_changes.back());
}

}  // namespace
