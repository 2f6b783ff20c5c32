// The real receiver on the desktop with a tray host on the session bus (a
// StatusNotifier watcher the test plays, on a bus of the lab's own): its
// status page shows a QR code that zbarimg reads as exactly the connection
// text; closing the window hides it and the tray's open item brings it back;
// the exit item ends the program and its helper with code 0, nothing of it
// left running.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/settings_store.h"
#include "desktop_screen.h"
#include "hosted_network/fake_nmcli.h"
#include "lock_file.h"
#include "support/qr_reader.h"
#include "receiver_lab.h"
#include "support/line_process.h"
#include "support/status_notifier_watcher.h"

namespace {

using namespace std::chrono_literals;

// realwnd 1057 of the status page in window coordinates: the page starts at
// (198, 65) and is 450 wide; "-165,5,-20,150" inside it.
constexpr int kCodeX = 198 + 450 - 165, kCodeY = 65 + 5, kCodeSide = 145;

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(10ms);
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) Pump(50ms);
  return done();
}

// The bytes zbarimg reads in the screen's square at (x, y), with white
// around it as the page gives a scanner.
std::string DecodeScreen(DesktopScreen& screen, int x, int y, const std::string& folder) {
  ScreenWindow area;
  area.x = x;
  area.y = y;
  area.width = area.height = kCodeSide;
  const ScreenShot shot = screen.Grab(area);
  if (shot.IsEmpty()) return "(no pixels)";
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kCodeSide, kCodeSide);
  for (int row = 0; row < kCodeSide; ++row)
    for (int col = 0; col < kCodeSide; ++col) {
      const uint32_t pixel = shot.PixelAt(x + col, y + row);
      guchar* p =
          gdk_pixbuf_get_pixels(picture) + row * gdk_pixbuf_get_rowstride(picture) + col * 3;
      p[0] = (pixel >> 16) & 0xFF;
      p[1] = (pixel >> 8) & 0xFF;
      p[2] = pixel & 0xFF;
    }
  const std::string png = folder + "/code.png", padded = folder + "/padded.png";
  gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  return ReadQrCode(png, padded);
}

TEST(DesktopShellTest, CodeTrayOpenAndExit) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
  ReceiverLab lab(1);
  ASSERT_TRUE(lab.IsReady()) << "network namespaces need root";
  DesktopScreen screen;
  ASSERT_TRUE(screen.IsOpen());
  LineProcess bus;
  ASSERT_TRUE(bus.Start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                                 "--address=unix:path=" + lab.SessionBusPath()}));
  std::string address;
  ASSERT_TRUE(bus.NextLine(&address, 10s));
  FakeWatcher watcher(address);
  ASSERT_TRUE(watcher.IsOpen());

  // The receiver starts its real helper; a stand-in answers for NetworkManager.
  FakeNmcli nmcli;
  NamespaceProcess receiver;
  // No accessibility bus is started on the lab's bus.
  ASSERT_TRUE(lab.StartReceiverOnDesktop(
      receiver, lab.File("receiver.out"), {},
      {{"NO_AT_BRIDGE", "1"},
       {"LANG", "en_US.UTF-8"},
       {"PATH", nmcli.Folder() + ":" + std::getenv("PATH")}}));
  ASSERT_TRUE(PumpUntil([&] { return !watcher.item_path.empty(); })) << "no tray item";
  ScreenWindow window;
  ASSERT_TRUE(PumpUntil([&] {
    for (const ScreenWindow& w : screen.ShownWindows("Velaport"))
      if (w.width == 650 && w.height == 450) window = w;
    return window.width == 650;
  })) << screen.ShownWindows("").size()
      << " windows shown; " << ReadBytes(lab.File("receiver.out"));

  // The connection code: the receiver's address 10.251.1.1 and its identity.
  SettingsStore settings(lab.ConfigHome());
  std::string id;
  settings.GetDeviceId(&id);
  const std::string expected = "iCvsBAQ==\nu" + id.substr(id.size() - 4) + "\n";
  std::string decoded;
  PumpUntil([&] {
    decoded = DecodeScreen(screen, window.x + kCodeX, window.y + kCodeY, lab.File(""));
    return decoded == expected;
  });
  EXPECT_EQ(decoded, expected);

  // Closing hides the window (a tray host is there); "open" brings it back.
  screen.RequestClose(window.id);
  EXPECT_TRUE(PumpUntil([&] { return screen.ShownWindows("Velaport").empty(); }));
  GDBusConnection* host = ConnectToBus(address);
  ASSERT_NE(host, nullptr);
  std::string menu_path;
  std::vector<MenuEntry> entries;
  PumpUntil([&] {
    entries = ReadMenu(host, watcher.item_sender, watcher.item_path, &menu_path);
    return entries.size() == 2;
  });
  ASSERT_EQ(entries.size(), 2u);
  // The English texts of "vela_open_main_window" and "vela_exit_program".
  EXPECT_EQ(entries[0].label, "Open Velaport");
  EXPECT_FALSE(entries[1].label.empty());
  EXPECT_NE(entries[1].label, "UNKNOWN");
  Click(host, watcher.item_sender, menu_path, entries[0].id);
  EXPECT_TRUE(PumpUntil([&] { return !screen.ShownWindows("Velaport").empty(); }));

  // "Exit": code 0, the helper quits too, and no process of it is left in its namespace.
  const std::string helper_guard = lab.LockPath("VPService");
  ASSERT_TRUE(PumpUntil([&] { return IsLockTaken(helper_guard); })) << "the helper runs";
  Click(host, watcher.item_sender, menu_path, entries[1].id);
  int code = -1;
  EXPECT_TRUE(receiver.Wait(20000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsLockTaken(helper_guard); })) << "the helper quit";
  EXPECT_TRUE(PumpUntil([&] {
    const std::string pids = "ip netns pids " + lab.ReceiverNs().Name() + " | grep -q .";
    return std::system(pids.c_str()) != 0;
  }));
  g_dbus_connection_close_sync(host, nullptr, nullptr);
  g_object_unref(host);
  bus.End();
}

}  // namespace
