#include "receiver/ui/message_box.h"

#include <gtk/gtk.h>

#include "common/debug_log.h"
#include "platform/display.h"

void ShowMessageBox(const std::string& text, const std::string& caption) {
  platform::InitDisplayThreads();
  // The locale is the process's own, set before its threads started; GTK
  // setting it again would race with them.
  if (!gdk_display_get_default()) gtk_disable_setlocale();  // once, before GTK starts
  if (!gtk_init_check(nullptr, nullptr)) {
    VPLog("message (no desktop to show it on): %s", text.c_str());
    return;
  }
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration();
}
