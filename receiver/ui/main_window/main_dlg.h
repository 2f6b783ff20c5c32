// The receiver's main window: the skinned window of resource 110 with its
// status, settings and about pages, on the GTK main loop of the main thread.
// CMainDlg is the window (GTK widgets, dialogs, the tray icon, the connection
// code view, the notices); its logic is the CHomeViewUIHandler it owns.
//
// Closing the window hides it while a tray host shows the icon; without one
// the window is only minimised (and "-toTray" starts it minimised), so that
// it can never be lost.
//
// GTK's thread (the main thread) only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/resume_watcher.h"
#include "receiver/ui/conn_code/conn_bar_code_view.h"
#include "receiver/ui/main_window/home_view_host.h"
#include "receiver/ui/main_window/home_view_ui_handler.h"
#include "receiver/ui/skin/bk_dialog_view.h"
#include "receiver/ui/toolbar_host.h"
#include "receiver/ui/tray/tray_icon.h"

class CMainDlg : public CBkDialogImpl, public HomeViewHost {
 public:
  static constexpr int kResource = 110;

  CMainDlg(BkEngine& engine, CHomeViewUIHandler::Services services);
  ~CMainDlg() override;

  // Builds the window with its tray icon and shows it, or, to_tray, keeps it
  // hidden (minimised when no tray host shows the icon).
  void Start(bool to_tray);
  CHomeViewUIHandler& Handler() { return *handler_; }

  // The tray's open item, a second start: show normally and to the front.
  void ShowFromTray() { handler_->ShowFromTray(); }
  // The tray's exit item: the icon goes and the main loop ends with code 0.
  void Exit();
  // Whether a tray host shows the icon now.
  bool HasTrayHost() const { return tray_ && tray_->HasHost(); }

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
  int ShowToolbar(int show) override { return toolbar_->OnShowToolbar(show); }
  int StopToolbar() override { return toolbar_->OnToolbarStop(); }
  void SetAutoStart(bool on) override;
  void RefreshConnectionCode() override;
  void FillLanguages(const std::vector<std::string>& names, int selected) override;
  bool HasLanguages() const override { return languages_filled_; }

 protected:
  void OnInitDialog() override;
  int OnBkNotify(const BkNotify& notify) override;

 private:
  void OnLanguageChanged();
  std::optional<HostedNetworkCredentials> HostedNetwork() const;

  SettingsStore& settings_;
  std::unique_ptr<CHomeViewUIHandler> handler_;
  std::unique_ptr<ToolbarHost> toolbar_;  // at most one annotation toolbar
  std::unique_ptr<CConnBarCodeView> code_view_;
  std::unique_ptr<CTrayIcon> tray_;
  platform::ResumeWatcher resume_;
  GtkWidget* languages_ = nullptr;
  bool languages_filled_ = false;
  bool filling_languages_ = false;
};

// Runs the receiver's windowed loop on the main thread: the main window is
// built (shown, or hidden with to_tray), start_link starts the device link,
// and the GTK loop serves the window and the main-thread dispatcher's tasks
// until the dispatcher quits. Returns the quit code; -1 when GTK cannot start.
int RunMainWindow(bool to_tray, CHomeViewUIHandler::Services services,
                  const std::function<void()>& start_link);
// The running main window, or null (main thread).
CMainDlg* RunningMainWindow();
