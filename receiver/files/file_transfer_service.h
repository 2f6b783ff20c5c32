// Uploads with resume and downloads of received files: the answers to the
// device's requests (act 5 cmd 1 and 5) and the 7992 connections that follow
// them, registered as the device link's FileTransferRole.
//
// Folders: receive folder + device uid + "/" holds a device's files; the
// reserved uid "orbitaneppt" serves slide images from the temporary folder
// instead. Every device-given name is checked (device_names.h).
//
// Only addresses paired at that moment are served on the file port: a
// stranger does not write or read files by guessing a uid.
#pragma once

#include <cstdint>
#include <functional>
#include <json/value.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "receiver/link/file_transfer_role.h"

class DeviceSender;

struct FileTransferEnvironment {
  // The receive folder, ending with '/'.
  std::function<std::string()> receive_folder;
  // Free bytes on the file system of a folder; -1 when unknown.
  std::function<int64_t(const std::string& folder)> free_bytes;
  // Whether the address (dotted-decimal text) is paired now.
  std::function<bool(const std::string& address)> is_paired;
  // Renders a slide image (slide number, width, height) into the slide image
  // folder; null while no presenter offers it, and the image is then missing.
  std::function<void(int slide, int width, int height)> extract_thumbnail;
  // Where slide images lie, ending with '/' (temporary folder + "Velaport/").
  std::string slide_image_folder;
};

class FileTransferService : public FileTransferRole {
 public:
  static constexpr const char* kSlideImageUid = "orbitaneppt";
  static constexpr int64_t kMinimumFreeBytes = 104857600;  // 100 MiB
  // Downloads go out in blocks of 64 KiB: the device reads a byte stream, and
  // the design's 10 240-byte blocks cost a third of loopback throughput.
  static constexpr size_t kDownloadBlockSize = 64 << 10;

  // The product's service over the settings' receive folder, the drive's
  // free space and the process's client list. Never destroyed.
  static FileTransferService& Instance();

  FileTransferService(DeviceSender& sender, FileTransferEnvironment environment);

  // Act 5 cmd 1: prepares the target (created at the announced size with
  // progress "0", or continued from its progress file) and returns the cmd 2
  // answer with "resulttype", "failreason", "listeningport", "startposition"
  // and "transmitID".
  Json::Value AnswerUploadRequest(const Json::Value& request);
  // Act 5 cmd 5: the cmd 6 answer with "resulttype", "failreason",
  // "filesize", "listeningport" and "transmitID".
  Json::Value AnswerDownloadRequest(const Json::Value& request);

  // Removes a received file and its progress file, first ending an upload
  // into it. 0, or the negated system error code of the file's removal.
  int DeleteReceivedFile(const std::string& uid, const std::string& name);
  // The received file's path, when both names are safe.
  std::optional<std::string> ReceivedFilePath(const std::string& uid,
                                              const std::string& name) const;

  // FileTransferRole, on the 7992 connection threads.
  std::unique_ptr<FileUploadSink> BeginUpload(const std::string& json, uint32_t peer_ip) override;
  void ServeDownload(const std::string& json, platform::Socket& connection,
                     const platform::SocketAddress& peer) override;

  // The slide images' renderer, installed once at start-up before the file
  // port listens (the presenter offers it).
  void SetThumbnailExtractor(std::function<void(int slide, int width, int height)> extractor) {
    environment_.extract_thumbnail = std::move(extractor);
  }

  // Uploads in progress (for tests and the log).
  size_t ActiveUploads();

 private:
  struct UploadSlot;
  class GuardedUpload;

  std::optional<std::string> DownloadPath(const Json::Value& request, bool render) const;
  // Ends an upload into target, if one runs, and waits for its current block.
  void CancelUpload(const std::string& target);
  void RememberStart(const std::string& target, int64_t start);
  void ReleaseSlot(const std::string& target, const UploadSlot* slot);
  void SendCompletion(const std::string& address, const std::string& transmit_id);

  DeviceSender& sender_;
  FileTransferEnvironment environment_;
  std::mutex uploads_lock_;  // guards uploads_; taken before a slot's own lock
  std::map<std::string, std::shared_ptr<UploadSlot>> uploads_;
  // The start position last answered for each target, until its connection
  // comes: the device sends from there, whatever an older connection still
  // wrote after the answer.
  std::map<std::string, int64_t> answered_starts_;
};
