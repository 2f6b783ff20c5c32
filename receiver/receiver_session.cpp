#include "receiver/receiver_session.h"

#include "common/debug_log.h"
#include "common/language_table.h"
#include "receiver/control/hid_control_handler.h"
#include "receiver/control/vp_presenter_action_processor.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/files/file_transfer_service.h"
#include "receiver/files/vp_file_action_processor.h"
#include "receiver/files/vp_record_action_processor.h"
#include "receiver/link/device_listeners.h"
#include "receiver/link/packet_processor.h"
#include "receiver/link/pc_lock_watcher.h"
#include "receiver/media/media_handlers.h"
#include "receiver/screen/screen_handlers.h"
#include "receiver/screen/vp_capture_manager.h"
#include "receiver/core/hosted_network_requests.h"
#include "receiver/link/client_list.h"
#include "receiver/stats/user_statistics.h"
#include "receiver/ui/main_window/main_dlg.h"
#include "common/settings_store.h"

namespace {

// The device link: the processor comes with the link's own handlers
// (pairing, keep-alive answers, spotlight); the subsystems that handle the
// other acts register theirs with PacketProcessor::Instance() before this.
// Paired devices learn when the desktop is locked or unlocked.
void StartDeviceLink(const ReceiverOptions& options) {
  RegisterControlHandlers(PacketProcessor::Instance(), options.headless);
  RegisterPresenterHandlers(PacketProcessor::Instance());
  RegisterFileHandlers(PacketProcessor::Instance());
  SetRecordingCommandHandler(&VPRecordActionProcessor::Instance());
  FileTransferService::Instance().SetThumbnailExtractor([](int slide, int width, int height) {
    VPPresenterActionProcessor::Instance().ExtractThumbnail(slide, width, height);
  });
  RegisterMediaHandlers(
      [](int act, JsonCommandHandler* handler) {
        PacketProcessor::Instance().RegisterJsonHandler(act, handler);
      },
      [](const std::string& key) { return GetLangString(key); }, options.headless);
  // A mirroring period's bandwidth and delay go into the run's usage record.
  RegisterScreenHandlers(
      [](int act, JsonCommandHandler* handler) {
        PacketProcessor::Instance().RegisterJsonHandler(act, handler);
      },
      &CUserStatistics::Instance());
  StartDeviceListeners();
  PcLockWatcher::Instance().Start();
}

}  // namespace

// With a desktop the main window's GTK loop serves the main thread and the
// dispatcher's tasks; headless, the dispatcher's own loop does. Either way
// the device link starts once the main thread's loop is about to run.
int RunReceiverSession(const ReceiverOptions& options) {
  MainThreadDispatcher& dispatcher = MainThreadDispatcher::Instance();
  dispatcher.BindToCurrentThread();
  if (!options.headless) {
    CHomeViewUIHandler::Services services{
        SettingsStore::Instance(),
        ClientList::Instance(),
        dispatcher,
        NotificationCenter::Instance(),
        [] { return StartHostedNetwork(); },
        [] { return StopHostedNetwork(); },
        [] { VPCaptureManager::Instance().RefreshScreenSize(); }};
    const int result =
        RunMainWindow(options.to_tray, std::move(services), [&] { StartDeviceLink(options); });
    if (result >= 0 || dispatcher.HasQuit()) return result;
    VPLog("no main window, running headless");
  }
  StartDeviceLink(options);
  return dispatcher.Run();
}

void ShowMainWindow() {
  if (CMainDlg* window = RunningMainWindow())
    window->ShowFromTray();
  else
    VPLog("asked to show the main window; there is no window to show");
}
