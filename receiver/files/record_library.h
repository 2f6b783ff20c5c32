// The recordings a device keeps on the PC, in its record folder: receive
// folder + owner uid + "/record/". The owner is the uid of the device that
// paired last (else the saved owner); the folder is worked out anew for each
// command. Without an owner there is no record folder: nothing is stored,
// listed or changed.
//
// An upload (one connection to the port announced by cmd 24):
//   | length L (4, big-endian) | L bytes of H.264, appended to "<time>.h264" | ...
// until the device closes, a read fails, or 5 s pass without a byte. The file
// is then converted to "<time>.mp4" by the converter beside the receiver
// ("convert -add IN OUT", each path one argument) and the ".h264" removed.
//
// Names from the device ("record_name", "new_name") are single safe names
// inside the record folder (receiver/core/device_names.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <json/value.h>
#include <mutex>
#include <optional>
#include <string>

#include "platform/socket.h"
#include "platform/sync.h"

struct RecordEnvironment {
  // The receive folder, ending with '/'.
  std::function<std::string()> receive_folder;
  // The uid the record folder belongs to; empty when there is none.
  std::function<std::string()> owner_uid;
  // Local time now, for the recording's file name.
  std::function<std::tm()> local_time;
  // Free bytes on the file system of a folder; -1 when unknown.
  std::function<int64_t(const std::string& folder)> free_bytes;
  // The converter program.
  std::string converter;
};

class RecordLibrary {
 public:
  static constexpr uint32_t kMaxChunkLength = 16u << 20;
  static constexpr uint32_t kConvertTimeoutMs = 8000;
  static constexpr uint32_t kSavedWaitMs = 10000;
  // An upload stops writing once the drive has less than this left.
  static constexpr int64_t kMinimumFreeBytes = 104857600;

  explicit RecordLibrary(RecordEnvironment environment);

  // The record folder ending with '/', or nullopt without a (safe) owner.
  std::optional<std::string> RecordFolder() const;
  // A recording's path inside the record folder; nullopt for an unsafe name.
  std::optional<std::string> RecordingPath(const std::string& name) const;
  // "%u%u%u_%u%u%u" of year, month, day, hour, minute, second.
  static std::string RecordingBaseName(const std::tm& time);

  // A new upload is announced: its saved event is reset.
  void UploadAnnounced();
  // Receives one upload connection into "<time>.h264", converts it and
  // signals the saved event. Runs on the upload connection's thread.
  void ReceiveUpload(platform::Socket& connection);

  // cmd 5. Keep: waits for the saved event (at most 10 s) and moves the
  // newest recording to the name; 1 kept, 0 failed. Discard (empty name):
  // waits likewise and deletes it; returns -1.
  int KeepOrDiscard(const std::string& record_name);
  // cmd 7: 0 no such recording, 1 deleted, 2 the deletion failed.
  int Delete(const std::string& record_name);
  // cmd 8: 0 no such recording, 1 renamed, 2 failed (the new name exists).
  int Rename(const std::string& record_name, const std::string& new_name);
  // cmd 10: removes the record folder with everything in it.
  void DeleteAll();
  // cmd 11: [{"record_name","record_time"}...] of "*.mp4*" files; null when none.
  Json::Value List() const;

  // The path of the newest upload: ".h264" while written, ".mp4" after.
  std::string CurrentRecordingPath();

 private:
  bool Convert(const std::string& h264, const std::string& mp4);
  void SetCurrentPath(const std::string& path);

  RecordEnvironment environment_;
  std::mutex lock_;  // current path
  std::string current_path_;
  platform::Event saved_{false};
};
