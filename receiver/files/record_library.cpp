/*
 * Receives a recording as length-prefixed chunks into a new .h264 file in the owner's record
 * folder, converts it to .mp4 with an external converter and then keeps or discards it on request.
 * UploadAnnounced resets saved_, and ReceiveUpload sets it after conversion. KeepOrDiscard waits
 * on it before reading the current path, which ReceiveUpload sets to the .h264 and then to the
 * .mp4 under lock_. Delete, Rename, DeleteAll and List work on the same folder, and every name is
 * checked with IsSafeDeviceName.
 */
#include "record_library.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <unistd.h>
#include <vector>

#include "common/debug_log.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/system.h"
#include "receiver/core/device_names.h"

namespace {

constexpr uint32_t kReceiveTimeoutMs = 5000;
constexpr int64_t kFreeSpaceCheckBytes = int64_t{64} << 20;

// For example, the bytes 00 00 01 00 give 256.
uint32_t BigEndian(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Cuts at the last dot, so "x/123_45.h264" becomes "x/123_45.mp4". A path without a dot keeps its
// whole text and gets the suffix appended.
std::string ReplaceSuffix(const std::string& path, const std::string& suffix) {
  return path.substr(0, path.rfind('.')) + suffix;
}

// The time is taken in UTC, and each field is printed as a plain decimal number.
std::string RecordTime(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%d%d%d_%d%d%d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace

RecordLibrary::RecordLibrary(RecordEnvironment environment)
    : environment_(std::move(environment)) {}

std::optional<std::string> RecordLibrary::RecordFolder() const {
  const std::string owner = environment_.owner_uid();
  if (!IsSafeDeviceName(owner)) return std::nullopt;
  return environment_.receive_folder() + owner + "/record/";
}

std::optional<std::string> RecordLibrary::RecordingPath(const std::string& name) const {
  std::optional<std::string> folder = RecordFolder();
  if (!folder || !IsSafeDeviceName(name)) return std::nullopt;
  return *folder + name;
}

std::string RecordLibrary::RecordingBaseName(const std::tm& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%u%u%u_%u%u%u", time.tm_year + 1900, time.tm_mon + 1,
                time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

void RecordLibrary::UploadAnnounced() { saved_.Reset(); }

std::string RecordLibrary::CurrentRecordingPath() {
  std::lock_guard lock(lock_);
  return current_path_;
}

void RecordLibrary::SetCurrentPath(const std::string& path) {
  std::lock_guard lock(lock_);
  current_path_ = path;
}

void RecordLibrary::ReceiveUpload(platform::Socket& connection) {
  const std::optional<std::string> folder = RecordFolder();
  if (!folder || !platform::CreateFolderTree(*folder)) return;
  const std::string h264 = *folder + RecordingBaseName(environment_.local_time()) + ".h264";
  // O_EXCL refuses a name that already exists, for example a second recording started in the same
  // second, instead of overwriting it.
  const int fd = open(h264.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    VPLog("recording file %s could not be created, errno %d", h264.c_str(), errno);
    return;
  }
  SetCurrentPath(h264);

  connection.SetReceiveTimeout(kReceiveTimeoutMs);
  std::vector<uint8_t> chunk;
  int64_t unchecked = 0;
  for (;;) {
    uint8_t length_bytes[4];
    if (!connection.RecvAll(length_bytes, sizeof length_bytes)) break;
    const uint32_t length = BigEndian(length_bytes);
    // Checked before the buffer is resized, so a refused length never allocates.
    if (length > kMaxChunkLength) {
      VPLog("recording chunk of %u bytes refused", length);
      break;
    }
    chunk.resize(length);
    // A chunk of length 0 is accepted and writes nothing.
    if (length > 0 && !connection.RecvAll(chunk.data(), length)) break;  // partial chunk dropped
    if (!WriteAll(fd, chunk.data(), chunk.size())) {
      VPLog("writing the recording failed, errno %d", errno);
      break;
    }
    unchecked += length;
    // Free space is checked once per 64 MiB written, not per chunk. With 1 MiB chunks, that is
    // after every 64th chunk.
    if (unchecked >= kFreeSpaceCheckBytes) {
      unchecked = 0;
      if (environment_.free_bytes(*folder) < kMinimumFreeBytes) {
        VPLog("recording ended: the drive is nearly full");
        break;
      }
    }
  }
  // Whatever ended the loop, the part already written goes on to conversion.
  close(fd);
  connection.Shutdown();

  const std::string mp4 = ReplaceSuffix(h264, ".mp4");
  // The .h264 is removed and the .mp4 path published whatever Convert returned. Setting saved_
  // then releases a waiting KeepOrDiscard.
  Convert(h264, mp4);
  unlink(h264.c_str());
  SetCurrentPath(mp4);
  saved_.Set();
}

// The converter gets each path as one argument; one that outlives its time
// is ended, so that it does not write the file after we have moved on.
bool RecordLibrary::Convert(const std::string& h264, const std::string& mp4) {
  const int pid = platform::StartProcess(environment_.converter, {"-add", h264, mp4});
  if (pid < 0) {
    VPLog("the converter %s could not be started", environment_.converter.c_str());
    return false;
  }
  int exit_code = -1;
  if (!platform::WaitProcess(pid, kConvertTimeoutMs, &exit_code)) {
    VPLog("the converter took longer than %u ms and was ended", kConvertTimeoutMs);
    platform::TerminateProcess(pid);
    // The ended converter is waited for without limit, so that it has exited before the paths are
    // used again.
    platform::WaitProcess(pid, platform::kWaitForever);
    return false;
  }
  return exit_code == 0;
}

int RecordLibrary::KeepOrDiscard(const std::string& record_name) {
  const std::optional<std::string> target = RecordingPath(record_name);
  // An unsafe name answers 0 at once. An empty name waits and discards, giving -1, and a valid
  // name moves the recording without replacing an existing file, giving 1 or 0.
  if (!record_name.empty() && !target) return 0;  // refused before any wait
  saved_.Wait(kSavedWaitMs);
  const std::string current = CurrentRecordingPath();
  if (record_name.empty()) {
    if (!current.empty()) unlink(current.c_str());
    return -1;
  }
  if (current.empty()) return 0;
  return platform::MoveFileNoReplace(current, *target) == 0 ? 1 : 0;
}

int RecordLibrary::Delete(const std::string& record_name) {
  const std::optional<std::string> path = RecordingPath(record_name);
  // 0 for an unsafe or missing name, 1 when removed, 2 when the removal failed.
  if (!path || !std::filesystem::is_regular_file(*path)) return 0;
  return unlink(path->c_str()) == 0 ? 1 : 2;
}

int RecordLibrary::Rename(const std::string& record_name, const std::string& new_name) {
  const std::optional<std::string> from = RecordingPath(record_name);
  if (!from || !std::filesystem::is_regular_file(*from)) return 0;
  const std::optional<std::string> to = RecordingPath(new_name);
  // 0 when the source is missing. 2 when the new name is unsafe or the move fails, for example
  // because the name is already taken.
  if (!to) return 2;
  return platform::MoveFileNoReplace(*from, *to) == 0 ? 1 : 2;
}

void RecordLibrary::DeleteAll() {
  const std::optional<std::string> folder = RecordFolder();
  if (!folder) return;
  std::error_code error;
  // The trailing '/' is cut off, so the path names the record folder itself. Errors arrive through
  // error instead of an exception.
  std::filesystem::remove_all(folder->substr(0, folder->size() - 1), error);
  if (error) VPLog("removing the record folder failed: %s", error.message().c_str());
}

Json::Value RecordLibrary::List() const {
  // With no record folder or no matching file, the result stays null rather than an empty array.
  // The first append turns it into an array.
  Json::Value list(Json::nullValue);
  const std::optional<std::string> folder = RecordFolder();
  if (!folder) return list;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
    const std::string name = entry.path().filename().string();
    // The pattern matches any name containing ".mp4", for example "a.mp4.bak", as long as the
    // entry is a regular file.
    if (fnmatch("*.mp4*", name.c_str(), 0) != 0 || !entry.is_regular_file(error)) continue;
    Json::Value item;
    item["record_name"] = name;
    item["record_time"] = RecordTime(platform::FileCreationTime(entry.path().string()));
    list.append(item);
  }
  return list;
}
