/*
 * Dispatches the device's recording commands to the record library and the upload port, and sends
 * each reply back over TCP to the sender. Instance builds the process-wide library from several
 * sources: the settings' receive folder, the client list's current owner (else the saved owner),
 * local time, free space, and the converter in the program folder. A reply reuses the request's
 * cmd plus 20. Commands that answer nothing return before Reply is reached.
 */
#include "vp_record_action_processor.h"

#include <filesystem>

#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"
#include "common/settings_store.h"
#include "file_opener.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "receiver/control/whiteboard_link.h"
#include "receiver/link/client_list.h"
#include "recording_upload_port.h"
#include "receiver/link/device_sender.h"

namespace {

constexpr int kCmdAnnounce = 4;
constexpr int kCmdKeep = 5;
constexpr int kCmdPlay = 6;
constexpr int kCmdDelete = 7;
constexpr int kCmdRename = 8;
constexpr int kCmdDeleteAll = 10;
constexpr int kCmdList = 11;
constexpr int kReplyOffset = 20;  // cmd 4 is answered by 24, 5 by 25 ... 11 by 31
constexpr int kNothingOpensIt = 31;

}  // namespace

VPRecordActionProcessor& VPRecordActionProcessor::Instance() {
  static RecordLibrary* library = new RecordLibrary(RecordEnvironment{
      [] {
        std::string folder;
        SettingsStore::Instance().GetReceivePath(&folder);
        return folder;
      },
      [] {
        const std::string owner = ClientList::Instance().OwnerId();
        return owner.empty() ? ClientList::Instance().SavedOwnerId() : owner;
      },
      [] {
        const time_t now = time(nullptr);
        std::tm local{};
        // local starts zeroed, so it stays all zero if localtime_r fails.
        localtime_r(&now, &local);
        return local;
      },
      platform::FreeBytes, platform::ProgramFolder() + "/convert"});
  static AcceptorUploadPort* port =
      new AcceptorUploadPort(0, PairedAddressCheck(ClientList::Instance()));
  static DesktopFileOpener* opener = new DesktopFileOpener(WhiteboardLink::Instance());
  static VPRecordActionProcessor* processor =
      new VPRecordActionProcessor(*library, *port, *opener, NetworkDeviceSender::Instance());
  return *processor;
}

VPRecordActionProcessor::VPRecordActionProcessor(RecordLibrary& library, RecordingUploadPort& port,
                                                 FileOpener& opener, DeviceSender& sender)
    : library_(library), port_(port), opener_(opener), sender_(sender) {}

int VPRecordActionProcessor::ProcessJsonCommand(const JsonCommand& command) {
  const Json::Value& value = command.value;
  const int cmd = JsonInt(value, "cmd");
  const std::string address = command.PeerText();
  const std::string name = JsonString(value, "record_name");
  // Built before the switch for every cmd, e.g. cmd 8 gets cmd 28; it is dropped for commands that
  // return early.
  Json::Value reply = MakeCommand(kActDisplay, cmd + kReplyOffset);
  switch (cmd) {
    case kCmdAnnounce: {
      // The saved event is reset before the port opens, so a keep that follows waits for this
      // upload and not an earlier one.
      library_.UploadAnnounced();
      const uint16_t port = port_.Open(
          command.peer_ip, [this](platform::Socket& socket) { library_.ReceiveUpload(socket); });
      // When no port could be opened, no reply is sent and -1 is returned.
      if (port == 0) return -1;
      reply["port"] = port;
      break;
    }
    case kCmdKeep: {
      const int result = library_.KeepOrDiscard(name);
      // A discard (empty name) still waits inside KeepOrDiscard but sends no reply.
      if (name.empty()) return 0;
      reply["result"] = result;
      reply["record_name"] = name;
      break;
    }
    // Play replies on its own, and only when the recording is missing.
    case kCmdPlay: Play(name, address); return 0;
    case kCmdDelete:
      reply["result"] = library_.Delete(name);
      reply["record_name"] = name;
      break;
    case kCmdRename:
      reply["result"] = library_.Rename(name, JsonString(value, "new_name"));
      reply["record_name"] = name;
      reply["new_name"] = JsonString(value, "new_name");
      break;
    case kCmdDeleteAll: library_.DeleteAll(); return 0;
    case kCmdList: {
      Json::Value list = library_.List();
      // A null list leaves record_list out, so an empty library is answered with a cmd 31 reply
      // carrying only the command.
      if (!list.isNull()) reply["record_list"] = list;
      break;
    }
    default: return 0;
  }
  Reply(reply, address);
  return 0;
}

void VPRecordActionProcessor::Play(const std::string& record_name, const std::string& address) {
  const std::optional<std::string> path = library_.RecordingPath(record_name);
  // An unsafe name, or a path that is not a regular file (missing, or a folder), is answered with
  // cmd 26 result 0.
  if (!path || !std::filesystem::is_regular_file(*path)) {
    Json::Value reply = MakeCommand(kActDisplay, kCmdPlay + kReplyOffset);
    reply["result"] = 0;
    reply["record_name"] = record_name;
    Reply(reply, address);
    return;
  }
  // When the whiteboard plays it or a default program opens it, nothing is sent; a failure to open
  // is only logged.
  if (opener_.PlayInWhiteboard(*path)) {
    VPLog("recording %s is played by the whiteboard program", path->c_str());
    return;
  }
  if (!opener_.OpenWithDefault(*path)) VPLog("play RecordingFile error =%d ", kNothingOpensIt);
}

void VPRecordActionProcessor::Reply(const Json::Value& message, const std::string& address) {
  // The send result is ignored, so a reply that cannot be delivered is lost without notice.
  sender_.SendJsonCommand(DeviceJsonText(message), address, kDeviceTcpPort, kTransportTcp);
}
