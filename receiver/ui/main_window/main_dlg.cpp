#include "receiver/ui/main_window/main_dlg.h"

#include <atomic>
#include <clocale>
#include <filesystem>

#include "common/debug_log.h"
#include "common/language_table.h"
#include "platform/process.h"
#include "platform/system.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/ui/auto_start.h"
#include "receiver/ui/main_window/get_input_from_dlg.h"
#include "receiver/ui/message_box.h"
#include "receiver/ui/pop_tip/pop_tip_dlg.h"
#include "receiver/ui/skin/bk_engine.h"

namespace {

constexpr int kBigIcon = 120, kSmallIcon = 121;

CMainDlg* g_running = nullptr;

// Children started without waiting are reaped by the loop, not left behind.
void ReapWhenDone(int pid) {
  if (pid > 0)
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
}

}  // namespace

CMainDlg::CMainDlg(BkEngine& engine, CHomeViewUIHandler::Services services)
    : CBkDialogImpl(engine),
      settings_(services.settings),
      toolbar_(std::make_unique<ToolbarHost>(
          engine, services.notifications,
          [this] { handler_->PostMessage(mainmsg::kToolbarQuit); },
          [](std::string_view key) { return GetLangString(key); })) {
  handler_ = std::make_unique<CHomeViewUIHandler>(*this, std::move(services));
}

CMainDlg::~CMainDlg() {
  resume_.Stop();
  g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
  if (tray_) tray_->Stop();
  CPopTipDlg::CloseAll();
  toolbar_.reset();
  handler_.reset();  // before the window its logic draws into
}

void CMainDlg::Start(bool to_tray) {
  Create(kResource);
  // The icon shows the window's caption; a missing host leaves the window
  // reachable.
  tray_ = std::make_unique<CTrayIcon>(
      CTrayIcon::Callbacks{
          [this] { ShowFromTray(); }, [this] { Exit(); },
          [](bool has_host) { VPLog("tray host %s", has_host ? "present" : "absent"); }},
      [](const std::string& key) { return GetLangString(key); },
      BkEngine::Instance().Resources().ImagePath(kBigIcon).empty()
          ? platform::ProgramFolder() + "/skin"
          : std::filesystem::path(BkEngine::Instance().Resources().ImagePath(kBigIcon))
                .parent_path()
                .string());
  tray_->Start(gtk_window_get_title(Window()));
  // After a sleep the hosted network, when it was on, is started again.
  resume_.Start(
      [this] { MainThreadDispatcher::Instance().Post([this] { handler_->OnResumed(); }); },
      [](const std::string& report) { VPLog("%s", report.c_str()); });
  if (!to_tray) {
    Show();
  } else if (HasTrayHost()) {
    VPLog("main window starts in the tray");
  } else {
    VPLog("main window starts minimised: no tray host shows the icon");
    gtk_window_iconify(Window());
    gtk_widget_show(GTK_WIDGET(Window()));
  }
}

void CMainDlg::Exit() {
  VPLog("exit from the tray");
  if (tray_) tray_->Stop();
  MainThreadDispatcher::Instance().Quit(0);
}

void CMainDlg::OnInitDialog() {
  GtkWindow* window = Window();
  GList* icons = nullptr;
  for (int id : {kBigIcon, kSmallIcon}) {
    const std::string path = BkEngine::Instance().Resources().ImagePath(id);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.c_str(), nullptr))
      icons = g_list_append(icons, icon);
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  languages_ = gtk_combo_box_text_new();
  gtk_widget_set_name(languages_, "language-list");
  g_signal_connect_swapped(languages_, "changed", G_CALLBACK(+[](CMainDlg* self) {
                             if (!self->filling_languages_) self->OnLanguageChanged();
                           }),
                           this);
  CBkDialogImpl::View().AddRealWindow(mainctl::kLanguages, languages_);
  // The connection code: rebuilt when it comes on screen and every 3 s while
  // it stays there, and at once when the pages are filled or the hosted
  // network changes.
  code_view_ =
      std::make_unique<CConnBarCodeView>(settings_, CConnBarCodeView::DefaultBitmapPath(settings_));
  CBkDialogImpl::View().AddRealWindow(CConnBarCodeView::kRealWndId, code_view_->Widget());
  code_view_->SetAutoRefresh([this] { return HostedNetwork(); });

  g_signal_connect(gdk_screen_get_default(), "size-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer self) {
                     static_cast<CMainDlg*>(self)->handler_->OnDisplayChanged();
                   }),
                   this);
  handler_->OnInitDialog();
}

int CMainDlg::OnBkNotify(const BkNotify& notify) { return handler_->OnBkNotify(notify); }

void CMainDlg::OnLanguageChanged() {
  handler_->OnLanguageSelected(gtk_combo_box_get_active(GTK_COMBO_BOX(languages_)));
  if (tray_) tray_->RefreshTexts();
}

std::optional<HostedNetworkCredentials> CMainDlg::HostedNetwork() const {
  if (!handler_ || !handler_->IsHostedNetworkOn()) return std::nullopt;
  return HostedNetworkCredentials{handler_->HostedNetworkName(), handler_->HostedNetworkKey()};
}

// Without a tray host the icon cannot bring the window back: it is only
// minimised.
void CMainDlg::HideWindow() {
  if (HasTrayHost())
    Hide();
  else
    MinimizeWindow();
}

void CMainDlg::MinimizeWindow() { gtk_window_iconify(Window()); }

void CMainDlg::ShowWindowToFront() {
  gtk_window_deiconify(Window());
  Show();
}

bool CMainDlg::AskText(std::string* text) {
  CGetInputFromDlg dialog(BkEngine::Instance(), Window());
  if (dialog.Run() != CGetInputFromDlg::kConfirmed) return false;
  *text = dialog.Text();
  return true;
}

bool CMainDlg::ChooseFolder(const std::string& title, const std::string& start,
                            std::string* folder) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title.c_str(), Window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
      GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(files, TRUE);
  gtk_file_chooser_set_create_folders(files, TRUE);
  if (!start.empty()) gtk_file_chooser_set_current_folder(files, start.c_str());
  bool chosen = false;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(files)) {
      *folder = name;
      g_free(name);
      chosen = true;
    }
  }
  gtk_widget_destroy(chooser);
  return chosen;
}

void CMainDlg::OpenFolder(const std::string& path) {
  const int pid = platform::ShellExecute("open", path);
  if (pid < 0) VPLog("receive folder %s could not be opened", path.c_str());
  ReapWhenDone(pid);
}

void CMainDlg::ShowMessage(const std::string& text) {
  VPLog("message box: %s", text.c_str());
  ShowMessageBox(text, "");
}

void CMainDlg::ShowNotice(const std::string& text) {
  VPLog("notice: %s", text.c_str());
  CPopTipDlg::Show(text);
}

void CMainDlg::SetAutoStart(bool on) { RunAutoStartLauncher(on, platform::ProgramFolder()); }

void CMainDlg::RefreshConnectionCode() {
  if (code_view_) code_view_->Refresh(HostedNetwork());
}

void CMainDlg::FillLanguages(const std::vector<std::string>& names, int selected) {
  filling_languages_ = true;
  for (const std::string& name : names)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(languages_), name.c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(languages_), selected);
  filling_languages_ = false;
  languages_filled_ = true;
}

namespace {

// The dispatcher's tasks run from the GTK loop: every post schedules one
// idle call (at most one pending) that runs what is queued.
std::atomic<bool> g_drain_pending{false};
GMainLoop* g_loop = nullptr;

// A quit that comes while a dialog runs its own loop (the input dialog, a
// message box, the folder browser) closes those dialogs, as their close
// command does, so that every loop returns and the shutdown goes on.
void CloseDialogsAbove(GtkWindow* main_window) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (window != main_window && gtk_widget_get_visible(GTK_WIDGET(window)))
      gtk_window_close(window);
  }
  g_list_free(windows);
}

gboolean DrainDispatcher(gpointer) {
  g_drain_pending = false;
  MainThreadDispatcher& dispatcher = MainThreadDispatcher::Instance();
  dispatcher.RunPending();
  if (dispatcher.HasQuit() && g_loop) {
    g_main_loop_quit(g_loop);
    if (g_main_depth() > 1) CloseDialogsAbove(g_running ? g_running->Window() : nullptr);
  }
  return G_SOURCE_REMOVE;
}

void WakeGtkLoop() {
  if (!g_drain_pending.exchange(true)) g_idle_add(DrainDispatcher, nullptr);
}

}  // namespace

int RunMainWindow(bool to_tray, CHomeViewUIHandler::Services services,
                  const std::function<void()>& start_link) {
  // The locale was set before any thread started (main); setting it now would
  // race with the threads already running.
  if (!gdk_display_get_default()) gtk_disable_setlocale();  // once, before GTK starts
  if (!gtk_init_check(nullptr, nullptr)) {
    VPLog("GTK could not start on the display");
    return -1;
  }
  MainThreadDispatcher& dispatcher = MainThreadDispatcher::Instance();
  dispatcher.BindToCurrentThread();
  g_loop = g_main_loop_new(nullptr, FALSE);
  dispatcher.SetWakeHook(WakeGtkLoop);
  WakeGtkLoop();  // what was posted before the hook, and a quit that came early
  // Like the other process-wide objects, the window stays to the end of the
  // process: device link threads may still be inside a notification to it.
  auto* dialog = new CMainDlg(BkEngine::Instance(), std::move(services));
  g_running = dialog;
  dialog->Start(to_tray);
  // The window exists: the device link starts, as the window's creation does.
  start_link();
  if (!dispatcher.HasQuit()) g_main_loop_run(g_loop);
  dialog->Hide();
  g_running = nullptr;
  dispatcher.SetWakeHook(nullptr);
  dispatcher.DropPending();
  g_main_loop_unref(g_loop);
  g_loop = nullptr;
  return dispatcher.QuitCode();
}

CMainDlg* RunningMainWindow() { return g_running; }
