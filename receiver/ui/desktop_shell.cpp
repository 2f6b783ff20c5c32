#include "receiver/ui/desktop_shell.h"

#include <optional>

#include "common/debug_log.h"
#include "common/language_table.h"
#include "common/settings_store.h"
#include "platform/system.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/ui/auto_start.h"
#include "receiver/ui/conn_code/conn_bar_code_view.h"
#include "receiver/ui/main_window/main_dlg.h"
#include "receiver/ui/pop_tip/pop_tip_dlg.h"
#include "receiver/ui/tray/tray_icon.h"

namespace {

struct DesktopShell {
  explicit DesktopShell(CMainDlg& window)
      : dialog(window),
        code(SettingsStore::Instance(),
             CConnBarCodeView::DefaultBitmapPath(SettingsStore::Instance())),
        tray(
            {[this] { dialog.ShowFromTray(); }, [this] { Exit(); }, nullptr},
            [](const std::string& key) { return GetLangString(key); },
            platform::ProgramFolder() + "/skin") {}

  std::optional<HostedNetworkCredentials> HostedNetwork() {
    CHomeViewUIHandler& handler = dialog.Handler();
    if (!handler.IsHostedNetworkOn()) return std::nullopt;
    return HostedNetworkCredentials{handler.HostedNetworkName(), handler.HostedNetworkKey()};
  }

  // The exit item: the icon goes first, then the window's loop ends; the
  // start-up code shuts the program down with code 0 (the service quits too).
  void Exit() {
    VPLog("exit chosen in the tray menu");
    tray.Stop();
    CPopTipDlg::CloseAll();
    MainThreadDispatcher::Instance().Quit(0);
  }

  CMainDlg& dialog;
  CConnBarCodeView code;
  CTrayIcon tray;
};

}  // namespace

void AttachDesktopShell(CMainDlg& dialog) {
  auto* shell = new DesktopShell(dialog);  // to the end of the process
  dialog.SetConnectionCodeView(shell->code.Widget(), [shell] {
    shell->code.Refresh(shell->HostedNetwork());
    // Page refreshes follow language changes: the menu's texts follow too.
    shell->tray.RefreshTexts();
  });
  dialog.SetNoticeSink([](const std::string& text) { CPopTipDlg::Show(text); });
  dialog.SetAutoStartSink([](bool on) { RunAutoStartLauncher(on, platform::ProgramFolder()); });
  dialog.SetCloseMinimises([shell] { return !shell->tray.HasHost(); });
  shell->tray.Start(gtk_window_get_title(dialog.Window()) ? gtk_window_get_title(dialog.Window())
                                                          : "Velaport");
}
