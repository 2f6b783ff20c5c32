// The device's side of file transfer and recordings, over a paired
// DeviceEmulator: requests on TCP 7991 (act 5 and act 7), data on the file
// port 7992 and the announced recording port, every connection opened inside
// the device's network namespace.
//
// File port header: | len (2, big-endian) | JSON text | then file bytes.
#pragma once

#include <cstdint>
#include <json/value.h>
#include <optional>
#include <string>
#include <vector>

#include "device_emulator.h"

namespace device {

class FileClient {
 public:
  // Above the receiver's own 10 s wait of a recording keep.
  static constexpr uint32_t kAnswerTimeoutMs = 15000;
  // A download that stalls this long fails instead of holding the device.
  static constexpr uint32_t kReadTimeoutMs = 10000;

  explicit FileClient(DeviceEmulator& emulator) : emulator_(emulator) {}

  // act 5 cmd 1; the cmd 2 answer (matched by "transmitID").
  std::optional<Json::Value> RequestUpload(const std::string& name, int64_t size,
                                           const std::string& transmit_id);
  // Sends bytes [start, start + count) of the local file on one 7992
  // connection (count -1: to the end), then closes it. 0 when all were sent.
  int SendFileData(const std::string& local_path, const std::string& name, int64_t size,
                   const std::string& transmit_id, int64_t start, int64_t count = -1);
  // Opens an upload connection on the file port and sends its header; the
  // caller sends the bytes. 0, or -1 when the connection failed.
  int OpenUpload(const std::string& name, int64_t size, const std::string& transmit_id,
                 platform::Socket* socket);
  // Request, data from the answered position, then the receiver's cmd 4.
  // 0 complete; otherwise the refusing answer's resulttype, or -1.
  int UploadFile(const std::string& local_path, const std::string& name);

  // act 5 cmd 5; the cmd 6 answer.
  std::optional<Json::Value> RequestDownload(const std::string& name, int64_t start,
                                             const std::string& userinfo = "",
                                             const std::string& uid = "");
  // Reads the file from start over one 7992 connection into local_path
  // (uid and userinfo as in the request: slide images give their size in
  // userinfo). The bytes received, or -1 when the connection failed or the
  // receiver sent nothing for kReadTimeoutMs.
  int64_t FetchFile(const std::string& name, int64_t start, const std::string& local_path,
                    const std::string& uid = "", const std::string& userinfo = "");

  // act 5 cmd 7 (1 open, 2 delete, ...); the cmd 8 answer.
  std::optional<Json::Value> FileOperation(int type, const std::string& name, int option = 0);

  // Recordings (act 7). Announce: the port of cmd 24, 0 without answer.
  uint16_t AnnounceRecording();
  // Sends the access units as length-prefixed chunks to the port and closes.
  int UploadRecording(uint16_t port, const std::vector<std::vector<uint8_t>>& units);
  // Keep (cmd 5): the cmd 25 answer; an empty name discards and answers nothing.
  std::optional<Json::Value> KeepRecording(const std::string& name);
  int PlayRecording(const std::string& name);
  std::optional<Json::Value> DeleteRecording(const std::string& name);
  std::optional<Json::Value> RenameRecording(const std::string& name, const std::string& new_name);
  int DeleteAllRecordings();
  std::optional<Json::Value> ListRecordings();

 private:
  std::optional<Json::Value> Ask(Json::Value request, int answer_act, int answer_cmd,
                                 const char* match_key = nullptr);
  int OpenFilePort(const Json::Value& header, platform::Socket* socket);

  DeviceEmulator& emulator_;
};

}  // namespace device
