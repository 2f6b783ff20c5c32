/*
 * Puts the receiver's icon and its two-item menu into the desktop's notification area through
 * libayatana-appindicator, and passes menu clicks and host changes to the owner's callbacks. Start
 * first checks for a session bus, then creates the indicator and the menu, and fills the labels
 * through RefreshTexts. Stop disconnects every handler that carries this object before it releases
 * the indicator and the menu. The static handlers recover the object from their user-data pointer.
 */
#include "receiver/ui/tray/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "common/debug_log.h"
#include "common/language_keys.h"

namespace {

// This counts UTF-8 characters, not bytes.
constexpr size_t kTitleChars = 127;

// Keeps at most the given number of UTF-8 characters and cuts only on a character boundary, so a
// multibyte sequence is never split. For example, a 130-character title keeps its first 127
// characters, and text at or under the limit is returned whole.
std::string CutCharacters(const std::string& text, size_t characters) {
  if (g_utf8_strlen(text.c_str(), -1) <= static_cast<glong>(characters)) return text;
  const char* end = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(characters));
  return std::string(text.c_str(), end);
}

}  // namespace

CTrayIcon::CTrayIcon(Callbacks callbacks, TextSource texts, std::string icon_folder,
                     std::string icon_name)
    : callbacks_(std::move(callbacks)),
      texts_(std::move(texts)),
      icon_folder_(std::move(icon_folder)),
      icon_name_(std::move(icon_name)) {}

CTrayIcon::~CTrayIcon() { Stop(); }

void CTrayIcon::Start(const std::string& title) {
  // A second Start while the icon exists does nothing. Stop resets indicator_, so Start can run
  // again after it.
  if (indicator_) return;
  // Without a session bus no host can show the icon, and the indicator
  // library has been seen to crash from its own timers when it has no bus:
  // the program then runs without a tray icon, as with no host.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    VPLog("tray: no session bus (%s), running without a tray icon",
          error ? error->message : "unknown");
    if (error) g_error_free(error);
    return;
  }
  // The bus is only checked for; its reference is dropped at once.
  g_object_unref(bus);
  indicator_ =
      app_indicator_new_with_path(kIndicatorId, icon_name_.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder_.c_str());
  g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(OnConnectionChanged), this);
  app_indicator_set_title(indicator_, CutCharacters(title, kTitleChars).c_str());

  menu_ = gtk_menu_new();
  // ref_sink takes ownership of the floating menu, which is why Stop both destroys it and unrefs
  // it.
  g_object_ref_sink(menu_);
  // The labels start empty and RefreshTexts fills them, so the first texts and a later language
  // change go through the same path.
  open_item_ = gtk_menu_item_new_with_label("");
  exit_item_ = gtk_menu_item_new_with_label("");
  g_signal_connect(open_item_, "activate", G_CALLBACK(OnItemActivated), this);
  g_signal_connect(exit_item_, "activate", G_CALLBACK(OnItemActivated), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), open_item_);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), exit_item_);
  gtk_widget_show_all(menu_);
  RefreshTexts();
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_secondary_activate_target(indicator_, open_item_);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

void CTrayIcon::Stop() {
  if (!indicator_) return;
  // Disconnecting first means a signal that arrives during teardown cannot call into this object.
  g_signal_handlers_disconnect_by_data(indicator_, this);
  g_signal_handlers_disconnect_by_data(open_item_, this);
  g_signal_handlers_disconnect_by_data(exit_item_, this);
  // Passive takes the item off the host at once; the unref unregisters it.
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
  indicator_ = nullptr;
  menu_ = open_item_ = exit_item_ = nullptr;
  // After Stop, HasHost stays false until a new indicator reports a connection.
  has_host_ = false;
}

void CTrayIcon::RefreshTexts() {
  if (!menu_) return;
  // Only a changed text is set: the host is told of every label change.
  auto set = [](GtkWidget* item, const std::string& text) {
    if (text != gtk_menu_item_get_label(GTK_MENU_ITEM(item)))
      gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
  };
  set(open_item_, texts_(std::string(langkey::kOpenMainWindow)));
  set(exit_item_, texts_(std::string(langkey::kExitProgram)));
}

void CTrayIcon::OnConnectionChanged(AppIndicator*, int connected, void* data) {
  auto* self = static_cast<CTrayIcon*>(data);
  const bool has_host = connected != 0;
  // A repeated report of the same state is ignored, so on_host_changed runs only on an actual
  // change.
  if (has_host == self->has_host_) return;
  self->has_host_ = has_host;
  VPLog(has_host ? "tray: a StatusNotifier host shows the icon"
                 : "tray: no StatusNotifier host, running without a tray icon");
  if (self->callbacks_.on_host_changed) self->callbacks_.on_host_changed(has_host);
}

void CTrayIcon::OnItemActivated(GtkWidget* item, void* data) {
  auto* self = static_cast<CTrayIcon*>(data);
  // Both items share one handler, and the widget pointer tells which one was activated. An empty
  // callback is skipped.
  if (item == self->open_item_ && self->callbacks_.on_open) self->callbacks_.on_open();
  if (item == self->exit_item_ && self->callbacks_.on_exit) self->callbacks_.on_exit();
}
