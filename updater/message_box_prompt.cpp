#include <gtk/gtk.h>

#include "common/debug_log.h"
#include "update_prompt.h"

namespace {

class MessageBoxPrompt : public UpdatePrompt {
 public:
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    return Run(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, caption, text) == GTK_RESPONSE_YES;
  }
  void ShowMessage(const std::string& caption, const std::string& text) override {
    Run(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, caption, text);
  }

 private:
  bool OpenDisplay() {
    if (!tried_) {
      tried_ = true;
      open_ = gtk_init_check(nullptr, nullptr);
      if (!open_) VPLog("no desktop for the updater's message boxes");
    }
    return open_;
  }

  int Run(GtkMessageType type, GtkButtonsType buttons, const std::string& caption,
          const std::string& text) {
    if (!OpenDisplay()) {
      VPLog("%s: %s", caption.c_str(), text.c_str());
      return GTK_RESPONSE_NONE;
    }
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Let the box disappear from the screen before the program goes on.
    while (gtk_events_pending()) gtk_main_iteration();
    return response;
  }

  bool tried_ = false;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<UpdatePrompt> MakeMessageBoxPrompt() {
  return std::make_unique<MessageBoxPrompt>();
}
