// The receiver's main window: the skinned window of resource 110 with its
// status, settings and about pages, on the GTK main loop of the main thread.
// CMainDlg is the window (GTK widgets, dialogs, timers); its logic is the
// CHomeViewUIHandler it owns.
//
// Hooks for the pieces that join the window from elsewhere:
// - the connection code view takes the place of realwnd 1057
//   (SetConnectionCodeView: its widget and its refresh call);
// - pop-up notices go to SetNoticeSink (logged until one is set);
// - the tray's open and exit items call ShowFromTray and Exit.
//
// GTK's thread (the main thread) only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "receiver/ui/main_window/home_view_host.h"
#include "receiver/ui/main_window/home_view_ui_handler.h"
#include "receiver/ui/skin/bk_dialog_view.h"

class CMainDlg : public CBkDialogImpl, public HomeViewHost {
 public:
  static constexpr int kResource = 110;
  // The connection code's refresh period while the window is visible.
  static constexpr unsigned kRefreshTimerMs = 3000;

  CMainDlg(BkEngine& engine, CHomeViewUIHandler::Services services);
  ~CMainDlg() override;

  // Builds the window and shows it, or only builds it (start in the tray).
  void Start(bool to_tray);
  CHomeViewUIHandler& Handler() { return *handler_; }

  // The connection code view's widget, placed on realwnd 1057 instead of the
  // white placeholder, and the call that rebuilds it.
  void SetConnectionCodeView(GtkWidget* widget, std::function<void()> refresh);
  void SetNoticeSink(std::function<void(const std::string&)> sink) { notice_ = std::move(sink); }
  // The launcher that registers the automatic start; the default starts
  // "VelaportLauncher" beside the program with "register" or "unregister".
  void SetAutoStartSink(std::function<void(bool)> sink) { auto_start_ = std::move(sink); }
  // Asked at every close: true turns the close into a minimise (no tray host
  // shows the icon, so a hidden window could not be found again).
  void SetCloseMinimises(std::function<bool()> ask) { close_minimises_ = std::move(ask); }

  // The tray's open item, a second start: show normally and to the front.
  void ShowFromTray() { handler_->ShowFromTray(); }
  bool IsRefreshTimerRunning() const { return refresh_timer_ != 0; }

  // HomeViewHost
  CBkViewImpl& View() override { return CBkDialogImpl::View().Impl(); }
  void HideWindow() override;
  void MinimizeWindow() override;
  void ShowWindowToFront() override;
  bool AskText(std::string* text) override;
  bool ChooseFolder(const std::string& title, const std::string& start,
                    std::string* folder) override;
  void OpenFolder(const std::string& path) override;
  void ShowMessage(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void SetAutoStart(bool on) override;
  void RefreshConnectionCode() override;
  void FillLanguages(const std::vector<std::string>& names, int selected) override;
  bool HasLanguages() const override { return languages_filled_; }

 protected:
  void OnInitDialog() override;
  int OnBkNotify(const BkNotify& notify) override;

 private:
  // The refresh timer runs while the window is shown and not minimised.
  void UpdateRefreshTimer();
  static gboolean OnRefreshTimer(gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void OnScreenChanged(GdkScreen* screen, gpointer self);

  std::unique_ptr<CHomeViewUIHandler> handler_;
  GtkWidget* languages_ = nullptr;
  GtkWidget* code_area_ = nullptr;
  bool languages_filled_ = false;
  bool filling_languages_ = false;
  bool iconified_ = false;
  guint refresh_timer_ = 0;
  std::function<void()> refresh_code_;
  std::function<void(const std::string&)> notice_;
  std::function<void(bool)> auto_start_;
  std::function<bool()> close_minimises_;
};

// Runs the receiver's windowed loop on the main thread: the main window is
// built (shown, or hidden with to_tray), start_link starts the device link,
// and the GTK loop serves the window and the main-thread dispatcher's tasks
// until the dispatcher quits. Returns the quit code; -1 when GTK cannot start.
int RunMainWindow(bool to_tray, CHomeViewUIHandler::Services services,
                  const std::function<void()>& start_link);
// The running main window, or null (main thread).
CMainDlg* RunningMainWindow();
