// The device's slide-show remote (act 4): start, step, go to, black screen,
// stop, the presentation's facts and slide thumbnails, and the reports of
// changes made at the PC. Works over a paired DeviceEmulator.
//
// Status reply and event report (act 4, cmd 20): "status" 0 stopped,
// 1 running, 2 black, 5 slide changed at the PC, 6 show began there, 7 show
// ended; event reports carry "seq" 65535, replies the request's "seq".
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "device_emulator.h"

class SlideRemote {
 public:
  static constexpr int kEventSeq = 65535;
  // The reserved uid of slide images on the file port.
  static constexpr const char* kSlideImageUid = "orbitaneppt";

  explicit SlideRemote(DeviceEmulator& device) : device_(device) {}

  // Each sends one command with a fresh "seq" and returns that seq (-1 when
  // it could not be sent).
  int Start(int start_page = 0);
  int Stop();
  int Previous();
  int Next();
  int GoTo(int slide);
  int Black(bool on);
  int Activate();
  int Thumbnails();  // cmd 8: identity, count, name and thumbnail size
  int Send(int cmd, Json::Value fields = Json::Value(Json::objectValue));

  // The reply to a command (its cmd and seq), waiting at most timeout_ms.
  std::optional<Json::Value> WaitReply(int cmd, int seq, uint32_t timeout_ms,
                                       size_t from_index = 0);
  // The next event report with the status from from_index on.
  std::optional<Json::Value> WaitEvent(int status, uint32_t timeout_ms, size_t from_index = 0,
                                       size_t* found_index = nullptr);

  // Slide `page` as a JPG of width x height into local_path through the file
  // port: the download request (act 5 cmd 5) asks the receiver to render it,
  // then the bytes come over 7992. The bytes received; 0 or less when the
  // receiver refused or failed.
  int64_t DownloadThumbnail(const std::string& identity, int page, int width, int height,
                            const std::string& local_path);

  // One line for a slide message (status reply, event report, thumbnails).
  static std::string Describe(const Json::Value& message);

 private:
  DeviceEmulator& device_;
  int next_seq_ = 1;
};
