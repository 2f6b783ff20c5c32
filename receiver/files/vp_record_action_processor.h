// The device's recording commands (act 7; the mirror display's router hands
// them over), on the packet-processing thread. Replies go to the sender's
// TCP port 7991; names are echoed as received.
//   cmd 4                          announce an upload -> {"cmd":24,"port"}
//   cmd 5  {"record_name"}         keep (-> cmd 25 "result") or discard (empty, no reply)
//   cmd 6  {"record_name"}         play on the PC; only a missing file answers cmd 26 result 0
//   cmd 7  {"record_name"}         delete -> cmd 27 "result"
//   cmd 8  {"record_name","new_name"} rename -> cmd 28 "result"
//   cmd 10                         delete the record folder, no reply
//   cmd 11                         list -> cmd 31 "record_list" (absent when empty)
#pragma once

#include <cstdint>
#include <functional>

#include "receiver/link/command_handler.h"
#include "record_library.h"

class DeviceSender;
class FileOpener;

// Role: the port one recording upload comes in on. Open stops any earlier
// one, binds a free port that admits only device_ip (network byte order)
// while it is paired, and serves its first connection with serve (later ones
// are refused: one upload per announcement); 0 when no port could be opened.
class RecordingUploadPort {
 public:
  using Serve = std::function<void(platform::Socket& connection)>;
  virtual ~RecordingUploadPort() = default;
  virtual uint16_t Open(uint32_t device_ip, Serve serve) = 0;
};

class VPRecordActionProcessor : public JsonCommandHandler {
 public:
  // The product's processor. Never destroyed.
  static VPRecordActionProcessor& Instance();

  VPRecordActionProcessor(RecordLibrary& library, RecordingUploadPort& port, FileOpener& opener,
                          DeviceSender& sender);

  int ProcessJsonCommand(const JsonCommand& command) override;

 private:
  void Reply(const Json::Value& message, const std::string& address);
  void Play(const std::string& record_name, const std::string& address);

  RecordLibrary& library_;
  RecordingUploadPort& port_;
  FileOpener& opener_;
  DeviceSender& sender_;
};
