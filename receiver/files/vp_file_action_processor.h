// The device's act 5 commands, on the packet-processing thread:
//   cmd 1 upload request   -> cmd 2 answer (file_transfer_service.h)
//   cmd 5 download request -> cmd 6 answer
//   cmd 7 {"operationtype","filename","deviceUUID","operationoption"}
//         1 open, 2 delete, others nothing -> cmd 8
//         {"operationtype","operationresult","filename"}
// Every answer goes to the sender's TCP port 7991; names are echoed as received.
#pragma once

#include <json/value.h>

#include "common/device_protocol.h"
#include "receiver/link/command_handler.h"

class DeviceSender;
class FileOpener;
class FileTransferService;
class PacketProcessor;

class VPFileActionProcessor : public JsonCommandHandler {
 public:
  static constexpr int kAct = kActFiles;

  // The product's processor over FileTransferService::Instance() and the
  // desktop's opener. Never destroyed.
  static VPFileActionProcessor& Instance();

  VPFileActionProcessor(FileTransferService& transfers, FileOpener& opener, DeviceSender& sender);

  int ProcessJsonCommand(const JsonCommand& command) override;

  // operationresult of an open: through the whiteboard when asked and it
  // runs (1 or 0), else 0 when a program was started, or the negated error
  // (2 file not found, 123 bad name, 31 nothing could open it).
  int FileOpenRequest(const Json::Value& request);

 private:
  Json::Value FileOperation(const Json::Value& request);

  FileTransferService& transfers_;
  FileOpener& opener_;
  DeviceSender& sender_;
};

// Registers the act 5 handler with the device link and the file-transfer role
// of the file port.
void RegisterFileHandlers(PacketProcessor& processor);
