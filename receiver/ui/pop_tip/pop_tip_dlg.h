// The pop-up notice (skin resource 115): a borderless 220 x 100 window that
// slides up into the bottom right corner of the primary monitor, above its
// work area, without taking the focus, stays 2.5 s and goes away by itself.
// Several notices may be on screen at once, stacked on the same spot.
//
// The notice's text is shown as it is: markup characters in it (a device
// name may hold any) are escaped before the rich-text item parses it.
//
// GTK's thread only: the notices run on the main loop, each on timers of its
// own, instead of a thread and message loop each.
#pragma once

#include <string>

#include "receiver/ui/skin/bk_dialog_view.h"
#include "receiver/ui/skin/bk_engine.h"

class CPopTipDlg : public CBkDialogImpl {
 public:
  static constexpr int kLayerResource = 115;
  static constexpr int kTextItem = 1036002;
  static constexpr int kWidth = 220, kHeight = 100;
  static constexpr int kSlideMs = 300, kShownMs = 2500;

  // Shows a new notice; it destroys itself when its time is up.
  static void Show(const std::string& text, BkEngine& engine = BkEngine::Instance());
  // Notices on screen now.
  static int Count();
  // Takes every notice away at once (the program is ending).
  static void CloseAll();

  // Where a notice ends its slide: x = right edge of the primary monitor
  // minus 220, y = bottom of its work area minus 100.
  static void FinalPlace(int* x, int* y);

 private:
  explicit CPopTipDlg(BkEngine& engine);
  ~CPopTipDlg() override;
  static gboolean OnSlideTick(gpointer self);
  static gboolean OnTimeUp(gpointer self);

  int final_x_ = 0, final_y_ = 0;
  gint64 slide_start_us_ = 0;
  guint slide_timer_ = 0;
  guint hide_timer_ = 0;
};
