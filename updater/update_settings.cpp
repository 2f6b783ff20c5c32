#include "update_settings.h"

#include "common/debug_log.h"
#include "file_tree.h"
#include "platform/profile.h"

namespace {
constexpr const char* kSection = "GENERAL";
constexpr size_t kTextChars = 1024;  // values of at most 1023 characters
}  // namespace

int UpdateSettings::Stage() const {
  return platform::GetProfileInt(kSection, "process", 0, path_);
}

bool UpdateSettings::WriteStage(int stage) const {
  // Written beside and renamed, so never torn; then synced with the folder's
  // entry, so the stage a run acted on is the one the next run reads.
  bool ok = platform::WriteProfileString(kSection, "process", std::to_string(stage), path_) &&
            SyncPath(path_) && SyncPath(path_.substr(0, path_.rfind('/')));
  if (!ok) VPLog("cannot write the stage into %s", path_.c_str());
  return ok;
}

std::string UpdateSettings::InstalledVersion() const {
  return platform::GetProfileString(kSection, "ver", "", path_, kTextChars);
}

std::string UpdateSettings::BaseUrl() const {
  std::string url = platform::GetProfileString(kSection, "url", "", path_, kTextChars);
  return url.empty() ? DefaultBaseUrl() : url;
}

std::string UpdateSettings::Launcher() const {
  return platform::GetProfileString(kSection, "launcher", "", path_, kTextChars);
}

platform::HttpLimits UpdateSettings::Limits() const {
  auto seconds = [this](const char* key, int fallback) {
    int value = platform::GetProfileInt(kSection, key, fallback, path_);
    return static_cast<uint32_t>(value > 0 ? value : fallback) * 1000u;
  };
  platform::HttpLimits limits;
  limits.connect_ms = seconds("connect_timeout", 15);
  limits.total_ms = seconds("transfer_timeout", 1800);
  limits.stall_ms = seconds("stall_timeout", 30);
  return limits;
}

std::string UpdateSettings::DefaultBaseUrl() { return VP_UPDATE_BASE_URL; }
