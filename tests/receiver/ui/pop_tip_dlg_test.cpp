// The pop-up notice on a real desktop: it comes to rest at the bottom right
// corner above the work area showing exactly what the skin draws for the
// text (markup in a device name shown as it is), and goes away by itself.
#include "receiver/ui/pop_tip/pop_tip_dlg.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

class PopTipDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    engine_ = new BkEngine(VP_SKIN_DIR);  // lives to the end: fonts and skins are cached
    ASSERT_EQ(engine_->Init(), 0);
  }
  void TearDown() override { CPopTipDlg::CloseAll(); }

  static void Pump(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  // What the skin draws for a notice with the text, off screen.
  cairo_surface_t* Expected(const std::string& text) {
    CBkViewImpl view(*engine_);
    EXPECT_EQ(view.LoadLayer(CPopTipDlg::kLayerResource), 0);
    view.Resize(CPopTipDlg::kWidth, CPopTipDlg::kHeight);
    char* escaped = g_markup_escape_text(text.c_str(), -1);
    view.SetRichText(CPopTipDlg::kTextItem, escaped);
    g_free(escaped);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, CPopTipDlg::kWidth, CPopTipDlg::kHeight);
    cairo_t* cr = cairo_create(surface);
    view.Paint(cr, {0, 0, CPopTipDlg::kWidth, CPopTipDlg::kHeight});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
  }

  // Pixels of the screen at (x, y) that differ from the picture by more than
  // a little in any channel.
  static int Differences(cairo_surface_t* picture, int x, int y) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y,
                                                 CPopTipDlg::kWidth, CPopTipDlg::kHeight);
    if (!shot) return CPopTipDlg::kWidth * CPopTipDlg::kHeight;
    int differences = 0;
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; row < CPopTipDlg::kHeight; ++row)
      for (int col = 0; col < CPopTipDlg::kWidth; ++col) {
        const uint32_t want = *reinterpret_cast<const uint32_t*>(data + row * stride + col * 4);
        const guchar* got = gdk_pixbuf_get_pixels(shot) + row * gdk_pixbuf_get_rowstride(shot) +
                            col * gdk_pixbuf_get_n_channels(shot);
        for (int c = 0; c < 3; ++c) {
          const int w = static_cast<int>((want >> (16 - 8 * c)) & 0xFF);
          if (std::abs(w - got[c]) > 8) {
            ++differences;
            break;
          }
        }
      }
    g_object_unref(shot);
    return differences;
  }

  BkEngine* engine_ = nullptr;
};

TEST_F(PopTipDlgTest, RestsAtTheBottomRightShowingTheTextThenGoes) {
  GdkRectangle geometry, work;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int x = 0, y = 0;
  CPopTipDlg::FinalPlace(&x, &y);
  EXPECT_EQ(x, geometry.x + geometry.width - 220);
  EXPECT_EQ(y, work.y + work.height - 100);

  // A device name is the device's to choose, markup included.
  const std::string text = "<b>phone</b> & co(10.0.0.5) connected";
  cairo_surface_t* expected = Expected(text);
  cairo_surface_t* other = Expected("tablet(10.0.0.6) disconnected");
  const int area = CPopTipDlg::kWidth * CPopTipDlg::kHeight;
  ASSERT_GT(Differences(expected, x, y), area / 2) << "the corner shows a notice already";

  const auto shown_at = std::chrono::steady_clock::now();
  CPopTipDlg::Show(text, *engine_);
  EXPECT_EQ(CPopTipDlg::Count(), 1);
  int differences = area;
  for (int i = 0; i < 200 && differences > area / 100; ++i) {
    Pump(20ms);
    differences = Differences(expected, x, y);
  }
  EXPECT_LE(differences, area / 100);
  // The comparison tells texts apart: another text's picture does not match.
  EXPECT_GT(Differences(other, x, y), differences + 50);
  EXPECT_EQ(CPopTipDlg::Count(), 1);

  // Gone after its 300 ms slide and 2.5 s, and not much later.
  while (CPopTipDlg::Count() > 0 && std::chrono::steady_clock::now() - shown_at < 15s) Pump(50ms);
  EXPECT_EQ(CPopTipDlg::Count(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - shown_at, 2800ms);
  Pump(300ms);
  EXPECT_GT(Differences(expected, x, y), area / 2);
  cairo_surface_destroy(expected);
  cairo_surface_destroy(other);
}

TEST_F(PopTipDlgTest, NoticesStackOnTheSameSpot) {
  CPopTipDlg::Show("one", *engine_);
  CPopTipDlg::Show("two", *engine_);
  EXPECT_EQ(CPopTipDlg::Count(), 2);
  int x = 0, y = 0;
  CPopTipDlg::FinalPlace(&x, &y);
  cairo_surface_t* second = Expected("two");
  int differences = CPopTipDlg::kWidth * CPopTipDlg::kHeight;
  for (int i = 0; i < 100 && differences > 220; ++i) {
    Pump(20ms);
    differences = Differences(second, x, y);
  }
  // The later notice is on top.
  EXPECT_LE(differences, 220);
  cairo_surface_destroy(second);
  const auto start = std::chrono::steady_clock::now();
  while (CPopTipDlg::Count() > 0 && std::chrono::steady_clock::now() - start < 15s) Pump(50ms);
  EXPECT_EQ(CPopTipDlg::Count(), 0);
}

}  // namespace
