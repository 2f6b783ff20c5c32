#include "settings_store.h"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <unistd.h>

#include "common/debug_log.h"
#include "platform/profile.h"
#include "platform/random.h"
#include "platform/system.h"

namespace {

// Written in place of an absent "Password" to tell it from an empty one.
constexpr const char* kPasswordAbsent = "VOID_864209753_%";

std::string NewGuidText() {
  uint8_t b[16];
  if (!platform::SystemRandomBytes(b, sizeof b)) std::abort();
  b[6] = (b[6] & 0x0F) | 0x40;  // version 4
  b[8] = (b[8] & 0x3F) | 0x80;  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], (b[4] << 8) | b[5],
                (b[6] << 8) | b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// A new file holds only the UTF-16 mark, so later writes stay UTF-16.
// O_EXCL: a file that appeared meanwhile is never truncated.
void CreateWithByteOrderMark(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return;
  if (write(fd, "\xFF\xFE", 2) != 2) VPLog("cannot write %s", path.c_str());
  close(fd);
}

std::string LowerKey(std::string key) {
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

SettingsStore& SettingsStore::Instance() {
  static SettingsStore store(platform::RoamingAppDataFolder());
  return store;
}

SettingsStore::SettingsStore(const std::string& app_data_folder) {
  if (app_data_folder.empty()) return;
  std::string folder = app_data_folder + "/Velaport/";
  platform::CreateFolderTree(folder);
  path_ = folder + "config.ini";
  if (platform::GetProfileFileState(path_) == platform::ProfileFileState::kMissing)
    CreateWithByteOrderMark(path_);
  FileUsable();
}

bool SettingsStore::InMemoryOnly() const {
  std::lock_guard lock(memory_lock_);
  return in_memory_;
}

void SettingsStore::SwitchToMemory() {
  std::lock_guard lock(memory_lock_);
  if (in_memory_) return;
  in_memory_ = true;
  VPLog("%s cannot be read; it is left as it is and this run keeps its settings in memory",
        path_.c_str());
}

bool SettingsStore::FileUsable() {
  if (path_.empty()) return false;
  if (InMemoryOnly()) return false;
  if (platform::GetProfileFileState(path_) != platform::ProfileFileState::kUnreadable) return true;
  SwitchToMemory();
  return false;
}

std::string SettingsStore::ReadString(const std::string& key, const std::string& default_value) {
  if (FileUsable())
    return platform::GetProfileString(kSection, key, default_value, path_, kValueChars);
  std::lock_guard lock(memory_lock_);
  auto found = memory_.find(LowerKey(key));
  return found == memory_.end() ? default_value : found->second;
}

int SettingsStore::ReadInt(const std::string& key, int default_value) {
  if (FileUsable()) return platform::GetProfileInt(kSection, key, default_value, path_);
  std::lock_guard lock(memory_lock_);
  auto found = memory_.find(LowerKey(key));
  return found == memory_.end() || found->second.empty()
             ? default_value
             : static_cast<int>(std::strtol(found->second.c_str(), nullptr, 10));
}

bool SettingsStore::WriteString(const std::string& key, const std::string& value) {
  if (FileUsable() && platform::WriteProfileString(kSection, key, value, path_)) return true;
  // The write may have failed because the file just became unreadable.
  FileUsable();
  std::lock_guard lock(memory_lock_);
  if (in_memory_) memory_[LowerKey(key)] = value;
  return false;
}

template <typename Make>
std::string SettingsStore::ReadOrGenerate(const char* key, Make make) {
  std::lock_guard lock(generate_lock_);
  std::string value = ReadString(key, "");
  if (value.empty()) {
    value = make();
    WriteString(key, value);
  }
  return value;
}

int SettingsStore::GetDeviceName(std::string* name) {
  std::string computer;
  GetComputerName(&computer);
  *name = ReadString("DeviceName", computer);
  return 0;
}

int SettingsStore::GetPassword(std::string* password) {
  *password = ReadString("Password", kPasswordAbsent);
  if (*password == kPasswordAbsent) {
    password->clear();
    WriteString("Password", "");
  }
  return 0;
}

int SettingsStore::GetReceivePath(std::string* path) {
  std::string documents = platform::DocumentsFolder();
  std::string fallback = documents.empty() ? platform::TempFolder() + "Velaport/"
                                           : documents + "/Velaport/";
  *path = ReadString("RecvPath", fallback);
  if (path->empty() || path->back() != '/') *path += '/';
  return 0;
}

int SettingsStore::GetDeviceId(std::string* id) {
  *id = ReadOrGenerate("guid", NewGuidText);
  return 0;
}

int SettingsStore::GetHotspotName(std::string* name) {
  *name = ReadOrGenerate("ap_ssid", [] {
    char text[16];
    // Both values come from the system's cryptographic source: the name is
    // broadcast, so nothing about the passphrase may follow from it or from
    // the time of the first start.
    std::snprintf(text, sizeof text, "Velaport_%04X",
                  static_cast<unsigned>(platform::SystemRandom64() % 65535));
    return std::string(text);
  });
  return 0;
}

int SettingsStore::GetHotspotPassphrase(std::string* passphrase) {
  *passphrase = ReadOrGenerate("ap_pass", [] {
    char text[16];
    std::snprintf(text, sizeof text, "%08ld", static_cast<long>(platform::SystemRandom64() % 100000000));
    return std::string(text);
  });
  return 0;
}

int SettingsStore::GetVersionText(std::string* version) {
  platform::ProductVersion v = platform::GetProductVersion();
  *version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  return 0;
}

int SettingsStore::GetComputerName(std::string* name) {
  *name = platform::ComputerName();
  return name->empty() ? -1 : 0;
}
