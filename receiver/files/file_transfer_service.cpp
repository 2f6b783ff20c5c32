/*
 * Answers the device's upload and download requests and serves the file-port connections that
 * follow them. An upload request either keeps a target whose progress file fits the announced size
 * or creates it anew, and records the answered start in answered_starts_. BeginUpload later takes
 * that start once, stops any earlier upload into the same target and returns a FileTransferSession
 * wrapped in a GuardedUpload whose slot sits in uploads_. A download resolves to a received file
 * or a slide image and is streamed from the requested position. Deleting a received file stops its
 * upload before anything is removed.
 */
#include "file_transfer_service.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/settings_store.h"
#include "receiver/core/device_names.h"
#include "file_transfer_session.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "progress_file.h"
#include "receiver/link/client_list.h"
#include "receiver/link/device_sender.h"
#include "common/device_protocol.h"

namespace {

constexpr int kAct = kActFiles;
constexpr int kCmdUploadAnswer = 2;
constexpr int kCmdUploadComplete = 4;
constexpr int kCmdDownloadAnswer = 6;

// resulttype and failreason of the answers.
constexpr int kAccepted = 1;
constexpr int kRefused = 2;
constexpr int kFolderFailed = 9;
constexpr int kReasonSpace = 1;   // cmd 2; also "missing" in cmd 6
constexpr int kReasonBeyond = 2;  // cmd 2: the progress lies beyond the size

// A 64-bit integer member; nullopt when missing or not an integer that fits.
std::optional<int64_t> JsonInt64(const Json::Value& object, const char* name) {
  // Checked first, so that a member is only ever looked up by name on an object value, never on an
  // array, string or number.
  if (!object.isObject()) return std::nullopt;
  const Json::Value& value = object[name];
  if (value.isInt64()) return value.asInt64();
  return std::nullopt;
}

// A fresh target of exactly size bytes (sparse) with progress "0".
bool CreateTarget(const std::string& target, int64_t size) {
  // The old progress file goes first, so a failure further down leaves a target without one, and
  // the next request creates the file anew instead of resuming it.
  unlink(ProgressPathFor(target).c_str());
  // O_TRUNC drops any earlier content. O_NOFOLLOW refuses a symbolic link as the last path
  // component.
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  // ftruncate grows the empty file to the announced size without writing data.
  // FileTransferSession::Open later insists on exactly this st_size.
  const bool sized = ftruncate(fd, size) == 0;
  close(fd);
  // The progress file is written only after the size is right, so an existing progress file always
  // belongs to a target of full length.
  return sized && WriteProgress(ProgressPathFor(target), 0);
}

// Size of a readable regular file; -1 otherwise.
int64_t ReadableSize(const std::string& path) {
  // fstat runs on the opened descriptor, so the type checked is that of the file actually opened.
  // Directories and devices give -1 like a missing file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular ? static_cast<int64_t>(info.st_size) : -1;
}

// For example, slide 7 at 320 by 240 gives "0007_320w_240h.jpg".
std::string SlideImageFileName(int slide, int width, int height) {
  char name[64];
  std::snprintf(name, sizeof name, "%04d_%dw_%dh.jpg", slide, width, height);
  return name;
}

}  // namespace

// One upload's claim on its target: an upload that a newer request or a
// delete replaces stops before its next block.
struct FileTransferService::UploadSlot {
  std::mutex lock;
  // Set and read only under lock. Once CancelUpload has set it, no further block of that upload
  // reaches the target.
  bool cancelled = false;
};

// The sink the file-port connection writes into: every block passes the slot's cancel check before
// the real session sees it.
class FileTransferService::GuardedUpload : public FileUploadSink {
 public:
  GuardedUpload(FileTransferService& service, std::string target,
                std::shared_ptr<UploadSlot> slot, std::unique_ptr<FileTransferSession> session)
      : service_(service),
        target_(std::move(target)),
        slot_(std::move(slot)),
        session_(std::move(session)) {}
  // ReleaseSlot compares the slot pointer, so a finished connection never removes a newer upload's
  // entry for the same target.
  ~GuardedUpload() override { service_.ReleaseSlot(target_, slot_.get()); }

  void OnChunk(const uint8_t* data, size_t size) override {
    // The lock is held for the whole write, which is what lets CancelUpload wait until a block in
    // progress is done.
    std::lock_guard lock(slot_->lock);
    if (!slot_->cancelled) session_->OnChunk(data, size);
  }
  int64_t AnnouncedSize() const override { return session_->AnnouncedSize(); }

 private:
  FileTransferService& service_;
  const std::string target_;
  std::shared_ptr<UploadSlot> slot_;
  std::unique_ptr<FileTransferSession> session_;
};

FileTransferService& FileTransferService::Instance() {
  // Allocated once and never deleted. The receive folder is read from the settings on each call,
  // so a changed folder applies to later requests. The thumbnail renderer starts null until
  // SetThumbnailExtractor installs one.
  static FileTransferService* service = new FileTransferService(
      NetworkDeviceSender::Instance(),
      FileTransferEnvironment{
          [] {
            std::string folder;
            SettingsStore::Instance().GetReceivePath(&folder);
            return folder;
          },
          platform::FreeBytes,
          [](const std::string& address) { return ClientList::Instance().Contains(address); },
          nullptr, platform::TempFolder() + "Velaport/"});
  return *service;
}

FileTransferService::FileTransferService(DeviceSender& sender, FileTransferEnvironment environment)
    : sender_(sender), environment_(std::move(environment)) {}

std::optional<std::string> FileTransferService::ReceivedFilePath(const std::string& uid,
                                                                 const std::string& name) const {
  // The reserved uid is refused here, so it never names a folder under the receive folder.
  // DownloadPath alone gives it its meaning.
  if (!IsSafeDeviceName(uid) || !IsSafeDeviceName(name) || uid == kSlideImageUid)
    return std::nullopt;
  return environment_.receive_folder() + uid + "/" + name;
}

Json::Value FileTransferService::AnswerUploadRequest(const Json::Value& request) {
  // The answer starts as accepted from position 0, and each failing check below overwrites only
  // the fields it needs.
  Json::Value answer = MakeCommand(kAct, kCmdUploadAnswer);
  answer["listeningport"] = kFileTransferPort;
  answer["transmitID"] = JsonString(request, "transmitID");
  answer["resulttype"] = kAccepted;
  answer["failreason"] = 1;
  answer["startposition"] = Json::Int64(0);

  const std::string uid = JsonString(request, "deviceUUID");
  const std::optional<std::string> target =
      ReceivedFilePath(uid, JsonString(request, "filename"));
  const std::optional<int64_t> size = JsonInt64(request, "filesize");
  if (!target) {
    answer["resulttype"] = kFolderFailed;
    return answer;
  }
  // A missing, non-integer or negative filesize is refused before any folder is created.
  if (!size || *size < 0) {
    answer["resulttype"] = kRefused;
    return answer;
  }
  const std::string folder = environment_.receive_folder() + uid;
  if (!platform::CreateFolderTree(folder)) {
    VPLog("creating %s failed", folder.c_str());
    answer["resulttype"] = kFolderFailed;
    return answer;
  }
  // The upload still writing into this target is stopped before its progress is read, so that its
  // later blocks cannot move the progress past the start answered here.
  CancelUpload(*target);

  const std::optional<int64_t> progress = ReadProgress(ProgressPathFor(*target));
  // Resume: the target is a readable regular file of the announced size and the count does not
  // exceed it. For example, size 1000 with progress 400 answers startposition 400.
  if (progress && ReadableSize(*target) == *size && *progress <= *size) {
    answer["startposition"] = Json::Int64(*progress);
    RememberStart(*target, *progress);
    return answer;
  }
  // For example, progress 1200 against size 1000 is refused with failreason 2, and startposition
  // reports the 1200 that was found.
  if (progress && *progress > *size) {
    answer["startposition"] = Json::Int64(*progress);
    answer["resulttype"] = kRefused;
    answer["failreason"] = kReasonBeyond;
    return answer;
  }
  // No target, a complete one from an earlier transfer under the same name,
  // or one of another size: the file is received anew at exactly the
  // announced size.
  const int64_t free_bytes = environment_.free_bytes(folder);
  // An unknown free space (-1) is below the minimum, so it refuses too. For example, 150 MiB free
  // passes the first test but refuses a 200 MiB file.
  if (free_bytes < kMinimumFreeBytes || free_bytes < *size) {
    answer["resulttype"] = kRefused;
    answer["failreason"] = kReasonSpace;
    return answer;
  }
  if (!CreateTarget(*target, *size)) {
    VPLog("creating %s failed, errno %d", target->c_str(), errno);
    answer["resulttype"] = kFolderFailed;
    return answer;
  }
  // The fresh target is answered from 0, and BeginUpload holds the session to that start.
  RememberStart(*target, 0);
  return answer;
}

std::optional<std::string> FileTransferService::DownloadPath(const Json::Value& request,
                                                             bool render) const {
  const std::string uid = JsonString(request, "deviceUUID");
  const std::string name = JsonString(request, "filename");
  if (uid != kSlideImageUid) return ReceivedFilePath(uid, name);
  const std::optional<SlideImageName> slide = ParseSlideImageName(name);
  if (!slide) return std::nullopt;
  int width = 0, height = 0;
  // The name, the renderer and SlideImageFileName all receive the same width and height, so the
  // answer and the connection resolve the same file.
  ParseSlideImageSize(JsonString(request, "userinfo"), &width, &height);
  if (render && environment_.extract_thumbnail)
    environment_.extract_thumbnail(slide->slide, width, height);
  std::string folder = environment_.slide_image_folder;
  // A non-empty folder from the parsed name becomes a subfolder of the slide image folder.
  if (!slide->folder.empty()) folder += slide->folder + "/";
  return folder + SlideImageFileName(slide->slide, width, height);
}

Json::Value FileTransferService::AnswerDownloadRequest(const Json::Value& request) {
  Json::Value answer = MakeCommand(kAct, kCmdDownloadAnswer);
  answer["listeningport"] = kFileTransferPort;
  answer["transmitID"] = JsonString(request, "transmitID");
  // The default answer is a refusal with filesize 0, which is what a missing, unsafe or
  // non-regular file gets.
  answer["resulttype"] = kRefused;
  answer["failreason"] = kReasonSpace;
  answer["filesize"] = Json::Int64(0);
  const std::optional<std::string> path = DownloadPath(request, true);
  const int64_t size = path ? ReadableSize(*path) : -1;
  if (size < 0) return answer;
  answer["filesize"] = Json::Int64(size);
  const std::optional<int64_t> start = JsonInt64(request, "startposition");
  // The size is reported even when the start is refused. For example, for a 5000-byte file, start
  // 5000 is accepted and nothing is left to send, while 5001 is refused with filesize 5000.
  if (start && *start >= 0 && *start <= size) {
    answer["resulttype"] = kAccepted;
    answer["failreason"] = 0;
  }
  return answer;
}

std::unique_ptr<FileUploadSink> FileTransferService::BeginUpload(const std::string& json,
                                                                 uint32_t peer_ip) {
  const std::string address = platform::Ipv4ToText(peer_ip);
  // Pairing is checked against the connection's own peer address at the moment it connects, not at
  // the time of the request.
  if (!environment_.is_paired(address)) return nullptr;
  Json::Value header;
  if (!ParseDeviceJson(json, &header)) return nullptr;
  const std::optional<std::string> target =
      ReceivedFilePath(JsonString(header, "deviceUUID"), JsonString(header, "filename"));
  const std::optional<int64_t> size = JsonInt64(header, "filesize");
  // A null return gives the connection no sink. Open also fails when no answer prepared a target
  // of the announced size.
  if (!target || !size) return nullptr;

  // Stops any earlier upload into this target before the new session opens its descriptors.
  CancelUpload(*target);
  std::optional<int64_t> start;
  {
    std::lock_guard lock(uploads_lock_);
    auto it = answered_starts_.find(*target);
    // The answered start is taken only once. A second connection without a new answer continues
    // from the progress file alone.
    if (it != answered_starts_.end()) {
      start = it->second;
      answered_starts_.erase(it);
    }
  }
  const std::string transmit_id = JsonString(header, "transmitID");
  auto session = FileTransferSession::Open(
      *target, *size, [this, address, transmit_id] { SendCompletion(address, transmit_id); },
      start);
  if (!session) return nullptr;
  auto slot = std::make_shared<UploadSlot>();
  {
    std::lock_guard lock(uploads_lock_);
    // Replaces any entry for the target. The slot it held was cancelled above.
    uploads_[*target] = slot;
  }
  return std::make_unique<GuardedUpload>(*this, *target, std::move(slot), std::move(session));
}

void FileTransferService::ServeDownload(const std::string& json, platform::Socket& connection,
                                        const platform::SocketAddress& peer) {
  if (!environment_.is_paired(platform::Ipv4ToText(peer.ip))) return;
  Json::Value header;
  if (!ParseDeviceJson(json, &header)) return;
  const std::optional<std::string> path = DownloadPath(header, false);
  const std::optional<int64_t> start = JsonInt64(header, "startposition");
  // A start beyond the file's end is not refused. pread then returns 0 and nothing is sent.
  if (!path || !start || *start < 0) return;
  const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::vector<uint8_t> block(kDownloadBlockSize);
    int64_t offset = *start;
    for (;;) {
      // pread takes an explicit offset, so the descriptor's own position never matters. The loop
      // ends at end of file, on a read error or when the send fails.
      const ssize_t got = pread(fd, block.data(), block.size(), offset);
      if (got <= 0 || !connection.SendAll(block.data(), static_cast<size_t>(got))) break;
      offset += got;
    }
  }
  close(fd);
}

int FileTransferService::DeleteReceivedFile(const std::string& uid, const std::string& name) {
  const std::optional<std::string> path = ReceivedFilePath(uid, name);
  // Unsafe names give the negated code for EINVAL, without touching any file.
  if (!path) return -platform::FileErrorCode(EINVAL);
  // The upload is stopped first, so no block lands in the file after it is unlinked.
  CancelUpload(*path);
  {
    std::lock_guard lock(uploads_lock_);
    // A start answered earlier is dropped with the file, so a later connection cannot resume an
    // upload that was deleted.
    answered_starts_.erase(*path);
  }
  // Only the target's removal decides the result. The progress file is removed too, but whether it
  // existed is not reported.
  const int result = unlink(path->c_str()) == 0 ? 0 : -platform::FileErrorCode(errno);
  unlink(ProgressPathFor(*path).c_str());
  return result;
}

void FileTransferService::RememberStart(const std::string& target, int64_t start) {
  std::lock_guard lock(uploads_lock_);
  // A newer answer for the same target overwrites the older one.
  answered_starts_[target] = start;
}

void FileTransferService::CancelUpload(const std::string& target) {
  std::shared_ptr<UploadSlot> slot;
  {
    std::lock_guard lock(uploads_lock_);
    auto it = uploads_.find(target);
    if (it == uploads_.end()) return;
    slot = it->second;
    uploads_.erase(it);
  }
  std::lock_guard lock(slot->lock);
  slot->cancelled = true;
}

void FileTransferService::ReleaseSlot(const std::string& target, const UploadSlot* slot) {
  std::lock_guard lock(uploads_lock_);
  auto it = uploads_.find(target);
  if (it != uploads_.end() && it->second.get() == slot) uploads_.erase(it);
}

size_t FileTransferService::ActiveUploads() {
  // A cancelled upload is no longer counted, even while its connection is still running.
  std::lock_guard lock(uploads_lock_);
  return uploads_.size();
}

void FileTransferService::SendCompletion(const std::string& address,
                                         const std::string& transmit_id) {
  Json::Value message = MakeCommand(kAct, kCmdUploadComplete);
  message["resulttype"] = kAccepted;
  message["transmitID"] = transmit_id;
  // Command 4 goes over TCP to the device port of the address that uploaded.
  sender_.SendJsonCommand(DeviceJsonText(message), address, kDeviceTcpPort, kTransportTcp);
}
