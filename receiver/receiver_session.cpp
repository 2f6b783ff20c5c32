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
#include "receiver/stats/user_statistics.h"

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

// There is no main window yet: the windowed mode runs like the headless one,
// with the dispatcher's loop on the main thread, until the window takes over
// (its initialisation will start the device link, as here).
int RunReceiverSession(const ReceiverOptions& options) {
  MainThreadDispatcher& dispatcher = MainThreadDispatcher::Instance();
  dispatcher.BindToCurrentThread();
  StartDeviceLink(options);
  return dispatcher.Run();
}

void ShowMainWindow() { VPLog("asked to show the main window; there is no window to show"); }
