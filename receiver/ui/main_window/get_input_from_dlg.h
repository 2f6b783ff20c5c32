// The text-input dialog (resource 118): a plain edit field, a confirm and a
// cancel button. The main window asks the device name and the password
// through it. GTK's thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "receiver/ui/skin/bk_dialog_view.h"

class CGetInputFromDlg : public CBkDialogImpl {
 public:
  static constexpr int kResource = 118;
  static constexpr int kEdit = 1044003, kConfirm = 1044004, kCancel = 1044005;
  static constexpr int kConfirmed = 1, kCancelled = 2;

  explicit CGetInputFromDlg(BkEngine& engine, GtkWindow* owner = nullptr);

  // Runs the dialog modally: kConfirmed (the text is in Text()) or kCancelled.
  int Run();
  const std::string& Text() const { return text_; }

 protected:
  void OnInitDialog() override;
  int OnBkNotify(const BkNotify& notify) override;

 private:
  void Confirm();

  GtkWindow* owner_ = nullptr;
  GtkWidget* edit_ = nullptr;
  std::string text_;
};
