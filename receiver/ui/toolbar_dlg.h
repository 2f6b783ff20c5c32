// The annotation toolbar: the small skinned window (layout 116) in the
// bottom-right corner above the work area while a device annotates the whole
// screen. Its stop button lets the person at the PC end the annotation: the
// toolbar posts message 2027 to its owner, which then destroys it.
//
// GTK's thread (the main thread) only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/desktop_windows.h"
#include "receiver/ui/skin/bk_dialog_view.h"

class CToolbarDlg : public CBkDialogImpl {
 public:
  static constexpr int kLayout = 116;
  static constexpr int kStopButton = 1036001;
  // Distance of the window's left edge from the primary screen's width, and
  // of its top from the work area's bottom.
  static constexpr int kRightOffset = 165;
  static constexpr int kBottomOffset = 65;

  // post_stop posts message 2027 to the owner; lookup gives language texts.
  CToolbarDlg(BkEngine& engine, std::function<void()> post_stop,
              std::function<std::string(std::string_view key)> lookup);

  // Builds and places the window, not yet shown: its handle is known before
  // it maps, so the overlay can stand under it from its first moment.
  void Open();
  // Shows the window topmost without taking the focus.
  void Show();
  // The toolbar's window as the window manager knows it; 0 before Open.
  platform::WindowHandle Handle() const;

 protected:
  void OnInitDialog() override;
  int OnBkNotify(const BkNotify& notify) override;

 private:
  void PlaceAboveWorkArea();
  std::function<void()> post_stop_;
  std::function<std::string(std::string_view key)> lookup_;
};
