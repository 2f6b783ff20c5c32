// The connection code view on a real desktop: the picture on the screen
// (read back from the X server) has its white margin of 10 pixels, decodes
// with zbarimg to exactly the view's text, follows the hosted network, and
// stays white, without ending the program, when the file cannot be written.
#include "receiver/ui/conn_code/conn_bar_code_view.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/settings_store.h"
#include "support/qr_reader.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSide = 145;  // the status page's realwnd 1057: -165,5,-20,150
constexpr int kX = 300, kY = 200;

class ConnBarCodeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    Pump(100ms);
  }

  // A borderless window at a known place holding the view's widget.
  void Place(CConnBarCodeView& view) {
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(window_), kX, kY);
    gtk_widget_set_size_request(view.Widget(), kSide, kSide);
    gtk_container_add(GTK_CONTAINER(window_), view.Widget());
    gtk_widget_show_all(window_);
  }

  static void Pump(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  // The screen under the view, once it shows what want() accepts (or after 10
  // s).
  GdkPixbuf* Grab(const std::function<bool(GdkPixbuf*)>& want) {
    GdkPixbuf* shot = nullptr;
    for (int i = 0; i < 100; ++i) {
      Pump(100ms);
      if (shot) g_object_unref(shot);
      shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), kX, kY, kSide, kSide);
      if (shot && want(shot)) break;
    }
    return shot;
  }

  GtkWidget* window_ = nullptr;
  TempDir dir_;
};

uint32_t Pixel(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

int CountInside(GdkPixbuf* shot, int from, int to, uint32_t colour) {
  int count = 0;
  for (int y = from; y < to; ++y)
    for (int x = from; x < to; ++x) count += Pixel(shot, x, y) == colour;
  return count;
}

bool MarginIsWhite(GdkPixbuf* shot) {
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool margin = x < 10 || y < 10 || x >= kSide - 10 || y >= kSide - 10;
      if (margin && Pixel(shot, x, y) != 0xFFFFFF) return false;
    }
  return true;
}

bool ShowsSymbol(GdkPixbuf* shot) { return CountInside(shot, 10, kSide - 10, 0x000000) > 500; }

// The bytes zbarimg reads from the screen picture, given white around it as a
// scanner sees the page around the view.
std::string Decode(GdkPixbuf* shot, const TempDir& dir) {
  const std::string png = dir.File("screen.png"), padded = dir.File("padded.png");
  if (!gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr)) return "(not saved)";
  return ReadQrCode(png, padded);
}

TEST_F(ConnBarCodeViewTest, ShownCodeDecodesToTheTextAndFollowsTheHostedNetwork) {
  SettingsStore settings(dir_.Path());
  std::string id;
  settings.GetDeviceId(&id);
  const std::string path = CConnBarCodeView::DefaultBitmapPath(settings);
  EXPECT_EQ(path, dir_.Path() + "/Velaport/BarCode.bmp");
  CConnBarCodeView view(settings, path, [] {
    return std::vector<uint32_t>{inet_addr("192.168.1.5"), inet_addr("10.1.2.3")};
  });
  Place(view);
  ASSERT_EQ(view.Refresh(std::nullopt), 0);
  EXPECT_EQ(view.Text(), "iwKgBBQoBAgM=\nu" + id.substr(32) + "\n");
  GdkPixbuf* shot = Grab([](GdkPixbuf* s) { return ShowsSymbol(s) && MarginIsWhite(s); });
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(MarginIsWhite(shot));
  EXPECT_TRUE(ShowsSymbol(shot));
  EXPECT_EQ(Decode(shot, dir_), view.Text());
  g_object_unref(shot);

  // The hosted network on: "s" and "p" appear; off again: they go.
  ASSERT_EQ(view.Refresh(HostedNetworkCredentials{"Velaport_1A2B", "口令12345678"}), 0);
  const std::string hosted_text = view.Text();
  EXPECT_NE(hosted_text.find("\nsVelaport_1A2B\np口令12345678\n"), std::string::npos);
  shot = Grab([&](GdkPixbuf* s) { return ShowsSymbol(s) && Decode(s, dir_) == hosted_text; });
  EXPECT_EQ(Decode(shot, dir_), hosted_text);
  g_object_unref(shot);
  ASSERT_EQ(view.Refresh(std::nullopt), 0);
  EXPECT_EQ(view.Text().find("\ns"), std::string::npos);
  shot = Grab([&](GdkPixbuf* s) { return ShowsSymbol(s) && Decode(s, dir_) == view.Text(); });
  EXPECT_EQ(Decode(shot, dir_), view.Text());
  g_object_unref(shot);
}

TEST_F(ConnBarCodeViewTest, UnwritableFileLeavesTheViewWhite) {
  SettingsStore settings(dir_.Path());
  CConnBarCodeView view(settings, dir_.File("missing-folder/BarCode.bmp"),
                        [] { return std::vector<uint32_t>{inet_addr("192.168.1.5")}; });
  Place(view);
  EXPECT_EQ(view.Refresh(std::nullopt), -1);
  GdkPixbuf* shot =
      Grab([](GdkPixbuf* s) { return CountInside(s, 0, kSide, 0xFFFFFF) == kSide * kSide; });
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(CountInside(shot, 0, kSide, 0xFFFFFF), kSide * kSide);
  g_object_unref(shot);
  // The program goes on: the next refresh fails the same way, quietly.
  EXPECT_EQ(view.Refresh(std::nullopt), -1);
}

// Refreshed by itself while on screen: a new address shows within a period;
// hidden or minimised, nothing is rebuilt; shown again, a fresh code at once.
TEST_F(ConnBarCodeViewTest, AutoRefreshRunsOnlyWhileOnScreen) {
  SettingsStore settings(dir_.Path());
  std::vector<uint32_t> addresses{inet_addr("192.168.1.5")};
  CConnBarCodeView view(settings, CConnBarCodeView::DefaultBitmapPath(settings),
                        [&addresses] { return addresses; });
  view.SetAutoRefresh([] { return std::nullopt; });
  EXPECT_EQ(view.RefreshCount(), 0) << "nothing before it is on screen";
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window_), kX, kY);
  gtk_widget_set_size_request(view.Widget(), kSide, kSide);
  gtk_container_add(GTK_CONTAINER(window_), view.Widget());
  gtk_widget_show_all(window_);
  for (int i = 0; i < 100 && view.RefreshCount() == 0; ++i) Pump(50ms);
  EXPECT_EQ(view.RefreshCount(), 1);
  EXPECT_EQ(view.Text().substr(0, 10), "iwKgBBQ==\n");

  addresses = {inet_addr("10.1.2.3")};
  const auto changed = std::chrono::steady_clock::now();
  while (view.Text().substr(0, 10) != "iCgECAw==\n" &&
         std::chrono::steady_clock::now() - changed < 10s)
    Pump(50ms);
  EXPECT_EQ(view.Text().substr(0, 10), "iCgECAw==\n");
  EXPECT_GE(std::chrono::steady_clock::now() - changed, 100ms) << "only on the next tick";

  gtk_widget_hide(window_);
  Pump(200ms);
  int count = view.RefreshCount();
  Pump(3500ms);
  EXPECT_EQ(view.RefreshCount(), count) << "hidden";

  gtk_widget_show(window_);
  for (int i = 0; i < 100 && view.RefreshCount() == count; ++i) Pump(50ms);
  EXPECT_EQ(view.RefreshCount(), count + 1) << "shown again: at once, not a period later";

  gtk_window_iconify(GTK_WINDOW(window_));
  auto iconified = [&] {
    GdkWindow* w = gtk_widget_get_window(window_);
    return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED);
  };
  for (int i = 0; i < 100 && !iconified(); ++i) Pump(50ms);
  ASSERT_TRUE(iconified());
  count = view.RefreshCount();
  Pump(3500ms);
  EXPECT_EQ(view.RefreshCount(), count) << "minimised";
}

}  // namespace
