// One upload on a 7992 connection: the received bytes go into the target at
// the recorded position, and the progress file (progress_file.h) follows each
// block, so that a transfer broken off at any moment, even by killing the
// receiver, continues later from the last byte that is really in the target.
//
// Positions are 64-bit: a phone's 4 GiB video resumes like any other file.
// Target and progress file stay open for the whole connection (two writes per
// block, no open or close), which keeps the order data-then-count without
// reopening files 100 000 times a gigabyte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "receiver/link/file_transfer_role.h"

class FileTransferSession : public FileUploadSink {
 public:
  // Called once, on the connection's thread, when the last announced byte is
  // in the target (and the target was not removed meanwhile).
  using CompletionCallback = std::function<void()>;

  // Continues the transfer of target (announced size file_size) from the
  // position its progress file records. Null when there is nothing to
  // continue: the target or its progress file is missing (no request
  // prepared it, or it is complete), the target's size is not the announced
  // one, or the progress lies beyond it.
  // start, when given, is the position the device was told to send from; a
  // progress file that an older connection moved past it meanwhile is set
  // back to it (those bytes come again), one that lies below it refuses.
  static std::unique_ptr<FileTransferSession> Open(const std::string& target, int64_t file_size,
                                                   CompletionCallback on_complete,
                                                   std::optional<int64_t> start = std::nullopt);
  ~FileTransferSession() override;

  // Writes the block at the position, never beyond the announced size; bytes
  // beyond it are dropped. A block that cannot be written ends the session:
  // later blocks are dropped and the progress file keeps the last position
  // that is in the target.
  void OnChunk(const uint8_t* data, size_t size) override;
  int64_t AnnouncedSize() const override { return file_size_; }

  int64_t Position() const { return position_; }
  bool Finished() const { return state_ != State::Receiving; }

 private:
  enum class State { Receiving, Complete, Failed };

  FileTransferSession(std::string target, int64_t file_size, int64_t position, int target_fd,
                      int progress_fd, CompletionCallback on_complete);
  bool RecordProgress();
  void Complete();
  // True while the path still names the file we hold open.
  static bool SameFile(const std::string& path, int fd);

  const std::string target_;
  const std::string progress_;
  const int64_t file_size_;
  int64_t position_;
  int target_fd_;
  int progress_fd_;
  CompletionCallback on_complete_;
  State state_ = State::Receiving;
};
