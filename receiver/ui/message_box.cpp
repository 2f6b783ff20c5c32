#include "receiver/ui/message_box.h"

#include <gtk/gtk.h>

#include <clocale>

#include "common/debug_log.h"
#include "platform/display.h"

void ShowMessageBox(const std::string& text, const std::string& caption) {
  platform::InitDisplayThreads();
  if (!gtk_init_check(nullptr, nullptr)) {
    VPLog("message (no desktop to show it on): %s", text.c_str());
    return;
  }
  setlocale(LC_NUMERIC, "C");  // GTK took the user's locale; numbers keep their point
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration();
}
