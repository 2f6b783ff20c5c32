/*
 * Answers the device's file commands. The transfer service answers upload and download requests,
 * and file operations open or delete a received file. Every answer is sent back over TCP to the
 * sender. Instance wires the process-wide service, opener and sender together, and
 * RegisterFileHandlers installs that instance with the packet processor.
 */
#include "vp_file_action_processor.h"

#include <cerrno>
#include <sys/stat.h>

#include "common/command_sender.h"
#include "common/device_json.h"
#include "file_opener.h"
#include "file_transfer_service.h"
#include "platform/file_system.h"
#include "receiver/control/whiteboard_link.h"
#include "receiver/link/device_sender.h"
#include "receiver/link/file_transfer_role.h"
#include "common/device_protocol.h"
#include "receiver/link/packet_processor.h"

namespace {

constexpr int kCmdUpload = 1;
constexpr int kCmdDownload = 5;
constexpr int kCmdOperation = 7;
constexpr int kCmdOperationAnswer = 8;
constexpr int kOperationOpen = 1;
constexpr int kOperationDelete = 2;
constexpr int kPreferWhiteboard = 1;
constexpr int kNothingOpensIt = 31;

}  // namespace

VPFileActionProcessor& VPFileActionProcessor::Instance() {
  // The opener and processor are heap-allocated and never freed, so the returned reference stays
  // valid until the process ends.
  static DesktopFileOpener* opener = new DesktopFileOpener(WhiteboardLink::Instance());
  static VPFileActionProcessor* processor = new VPFileActionProcessor(
      FileTransferService::Instance(), *opener, NetworkDeviceSender::Instance());
  return *processor;
}

VPFileActionProcessor::VPFileActionProcessor(FileTransferService& transfers, FileOpener& opener,
                                             DeviceSender& sender)
    : transfers_(transfers), opener_(opener), sender_(sender) {}

int VPFileActionProcessor::ProcessJsonCommand(const JsonCommand& command) {
  Json::Value answer;
  // An unknown cmd returns 0 and sends no answer at all.
  switch (JsonInt(command.value, "cmd")) {
    case kCmdUpload: answer = transfers_.AnswerUploadRequest(command.value); break;
    case kCmdDownload: answer = transfers_.AnswerDownloadRequest(command.value); break;
    case kCmdOperation: answer = FileOperation(command.value); break;
    default: return 0;
  }
  // 0 when the sender accepted the answer, -1 otherwise.
  return sender_.SendJsonCommand(DeviceJsonText(answer), command.PeerText(), kDeviceTcpPort,
                                 kTransportTcp) == 0
             ? 0
             : -1;
}

Json::Value VPFileActionProcessor::FileOperation(const Json::Value& request) {
  const int operation = JsonInt(request, "operationtype");
  // An operationtype other than open or delete leaves result 0; a negative operationtype is echoed
  // below as 0.
  int result = 0;
  if (operation == kOperationOpen) {
    result = FileOpenRequest(request);
  } else if (operation == kOperationDelete) {
    result = transfers_.DeleteReceivedFile(JsonString(request, "deviceUUID"),
                                           JsonString(request, "filename"));
  }
  Json::Value answer = MakeCommand(kAct, kCmdOperationAnswer);
  answer["operationtype"] = operation < 0 ? 0 : operation;
  answer["operationresult"] = result;
  answer["filename"] = JsonString(request, "filename");
  return answer;
}

int VPFileActionProcessor::FileOpenRequest(const Json::Value& request) {
  const std::optional<std::string> path = transfers_.ReceivedFilePath(
      JsonString(request, "deviceUUID"), JsonString(request, "filename"));
  // No path means the transfer service rejected the device uid or file name; the answer is the
  // negated platform code for EINVAL.
  if (!path) return -platform::FileErrorCode(EINVAL);
  // The whiteboard route returns its own result without checking first that the file exists.
  if (JsonInt(request, "operationoption") == kPreferWhiteboard && opener_.IsWhiteboardRunning())
    return opener_.OpenInWhiteboard(*path);
  struct stat info;
  // A failed stat, such as a missing file, becomes the negated platform code of errno.
  if (stat(path->c_str(), &info) != 0) return -platform::FileErrorCode(errno);
  // An image the viewer fails to show falls through to the default program rather than failing.
  if (IsImageFileName(*path) && opener_.ShowImage(*path)) return 0;
  return opener_.OpenWithDefault(*path) ? 0 : -kNothingOpensIt;
}

void RegisterFileHandlers(PacketProcessor& processor) {
  // Both use the process-wide FileTransferService, so the command handler and the file port's role
  // share one service.
  processor.RegisterJsonHandler(VPFileActionProcessor::kAct, &VPFileActionProcessor::Instance());
  SetFileTransferRole(&FileTransferService::Instance());
}
