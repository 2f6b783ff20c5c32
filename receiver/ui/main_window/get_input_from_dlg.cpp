/*
 * Runs a modal text-input dialog built from a resource. OnInitDialog centres it on its owner or on
 * the screen, puts an entry field on the resource's real window, applies the language texts and
 * focuses the field. Enter, the confirm item or item 1 store the field's text and end with
 * kConfirmed; the cancel item or item 2 end with kCancelled, and Run turns any other result into
 * kCancelled.
 */
#include "receiver/ui/main_window/get_input_from_dlg.h"

#include "common/language_table.h"
#include "receiver/ui/resource_texts.h"

CGetInputFromDlg::CGetInputFromDlg(BkEngine& engine, GtkWindow* owner)
    : CBkDialogImpl(engine), owner_(owner) {}

int CGetInputFromDlg::Run() {
  // Closing the window counts as cancel; only a confirmation changes text_.
  const int result = DoModal(kResource);
  return result == kConfirmed ? kConfirmed : kCancelled;
}

void CGetInputFromDlg::OnInitDialog() {
  if (owner_) {
    // Being transient for the owner keeps the dialog above it and lets it be centred on it.
    gtk_window_set_transient_for(Window(), owner_);
    gtk_window_set_position(Window(), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(Window(), GTK_WIN_POS_CENTER);
  }
  gtk_window_set_modal(Window(), TRUE);
  edit_ = gtk_entry_new();
  gtk_widget_set_name(edit_, "input-edit");
  View().AddRealWindow(kEdit, edit_);
  // Enter in the field confirms, as the default button would.
  g_signal_connect_swapped(edit_, "activate",
                           G_CALLBACK(+[](CGetInputFromDlg* self) { self->Confirm(); }), this);
  ApplyResourceTexts(View().Impl(), kResource,
                     [](std::string_view key) { return GetLangString(key); });
  gtk_widget_grab_focus(edit_);
}

void CGetInputFromDlg::Confirm() {
  // text_ changes only here, so a cancelled dialog keeps the text of the last confirmation.
  text_ = gtk_entry_get_text(GTK_ENTRY(edit_));
  EndDialog(kConfirmed);
}

int CGetInputFromDlg::OnBkNotify(const BkNotify& notify) {
  if (notify.code != bknotify::kClick) return 0;
  if (notify.item_id == kConfirm || notify.item_id == 1) Confirm();
  if (notify.item_id == kCancel || notify.item_id == 2) EndDialog(kCancelled);
  return 0;
}
