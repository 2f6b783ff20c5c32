// The updater's own settings file, P/VelaportUpdate.ini, section "GENERAL":
//
//   process           the stage: 0 look for a release and stage it, 1 ask the
//                     user, 2 install; absent or not a number reads 0
//   ver               the installed version, e.g. 2.5.1.685 (empty: any release is newer)
//   url               base URL of the release folder, ending in "/"; empty
//                     selects the build's default (VP_UPDATE_BASE_URL)
//   launcher          program under P started after an installation; empty: none
//   connect_timeout   seconds until a connection must stand (default 15)
//   transfer_timeout  seconds one request may take in all (default 1800)
//   stall_timeout     seconds a transfer may stay under 512 bytes/s (default 30)
//
// The updater writes only "process".
#pragma once

#include <string>

#include "platform/http.h"

class UpdateSettings {
 public:
  explicit UpdateSettings(std::string path) : path_(std::move(path)) {}

  int Stage() const;
  bool WriteStage(int stage) const;
  std::string InstalledVersion() const;
  std::string BaseUrl() const;
  std::string Launcher() const;
  platform::HttpLimits Limits() const;

  static std::string DefaultBaseUrl();

 private:
  std::string path_;
};
