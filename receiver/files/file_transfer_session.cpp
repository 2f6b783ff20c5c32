/*
 * Writes one upload into its target and keeps the progress file in step with it. Open checks that
 * the progress file, the target's size and the answered start agree. It then leaves the progress
 * file canonical, so each later count can be a single in-place pwrite. OnChunk writes data first
 * and the count second. Complete removes the progress file and reports completion only while the
 * paths still name the files held open.
 */
#include "file_transfer_session.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/debug_log.h"
#include "progress_file.h"

namespace {

// The count in canonical form, so that later in-place writes of longer or
// equal digit strings always replace all of it.
bool IsCanonical(int fd, int64_t position) {
  const std::string digits = std::to_string(position);
  char text[32] = {};
  // Matches only when the file holds exactly the digits. For position 42, content "042" or "42\n"
  // reads 3 bytes against 2, so the file is rewritten.
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  return got == static_cast<ssize_t>(digits.size()) && digits == text;
}

bool WriteAllAt(int fd, const uint8_t* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t done = pwrite(fd, data, size, offset);
    if (done < 0 && errno == EINTR) continue;
    // A write that makes no progress is treated as failure rather than retried forever, while
    // EINTR is retried.
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
    offset += done;
  }
  return true;
}

}  // namespace

std::unique_ptr<FileTransferSession> FileTransferSession::Open(const std::string& target,
                                                              int64_t file_size,
                                                              CompletionCallback on_complete,
                                                              std::optional<int64_t> start) {
  const std::string progress = ProgressPathFor(target);
  std::optional<int64_t> position = ReadProgress(progress);
  if (!position || file_size < 0 || *position > file_size) return nullptr;
  // For example, with progress 800, start 500 rewrites the progress file to 500 and bytes 500 to
  // 799 come again, while start 900 refuses.
  if (start && (*start < 0 || *start > *position)) return nullptr;
  if (start && *start < *position) {
    if (!WriteProgress(progress, *start)) return nullptr;
    position = start;
  }
  // There is no O_CREAT, so the target must already exist from the answer, with exactly the
  // announced size.
  const int target_fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat info;
  if (target_fd < 0 || fstat(target_fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size != file_size) {
    if (target_fd >= 0) close(target_fd);
    return nullptr;
  }
  // Opened for reading and writing: IsCanonical reads it, and RecordProgress later writes it in
  // place.
  int progress_fd = open(progress.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (progress_fd >= 0 && !IsCanonical(progress_fd, *position)) {
    close(progress_fd);
    // WriteProgress replaces the file by renaming, so the old descriptor names the replaced file
    // and the path has to be opened again.
    progress_fd = WriteProgress(progress, *position)
                      ? open(progress.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)
                      : -1;
  }
  if (progress_fd < 0) {
    close(target_fd);
    return nullptr;
  }
  return std::unique_ptr<FileTransferSession>(new FileTransferSession(
      target, file_size, *position, target_fd, progress_fd, std::move(on_complete)));
}

FileTransferSession::FileTransferSession(std::string target, int64_t file_size, int64_t position,
                                         int target_fd, int progress_fd,
                                         CompletionCallback on_complete)
    : target_(std::move(target)),
      progress_(ProgressPathFor(target_)),
      file_size_(file_size),
      position_(position),
      target_fd_(target_fd),
      progress_fd_(progress_fd),
      on_complete_(std::move(on_complete)) {}

FileTransferSession::~FileTransferSession() {
  close(target_fd_);
  close(progress_fd_);
}

void FileTransferSession::OnChunk(const uint8_t* data, size_t size) {
  if (state_ != State::Receiving) return;
  // For example, with file_size 1000 and position 900, a 256-byte block writes 100 bytes and drops
  // the rest.
  const size_t room = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(size), file_size_ - position_));
  if (!WriteAllAt(target_fd_, data, room, position_)) {
    VPLog("writing %s at %lld failed, errno %d", target_.c_str(),
          static_cast<long long>(position_), errno);
    state_ = State::Failed;
    return;
  }
  position_ += static_cast<int64_t>(room);
  // At the end no count is written, because Complete removes the progress file instead.
  if (position_ >= file_size_) {
    Complete();
  } else if (!RecordProgress()) {
    state_ = State::Failed;
  }
}

// The count only grows, so its digits cover the old ones; one write.
bool FileTransferSession::RecordProgress() {
  const std::string digits = std::to_string(position_);
  return pwrite(progress_fd_, digits.data(), digits.size(), 0) ==
         static_cast<ssize_t>(digits.size());
}

// A target removed meanwhile (the device deleted it) is not reported as
// received, and the progress file of a newer transfer under the same name
// is left alone.
void FileTransferSession::Complete() {
  state_ = State::Complete;
  if (!SameFile(target_, target_fd_)) return;
  if (SameFile(progress_, progress_fd_)) unlink(progress_.c_str());
  if (on_complete_) on_complete_();
}

bool FileTransferSession::SameFile(const std::string& path, int fd) {
  struct stat by_path, by_fd;
  // lstat does not follow a link, so a symbolic link put at the path does not count as the same
  // file.
  if (lstat(path.c_str(), &by_path) != 0 || fstat(fd, &by_fd) != 0) return false;
  return by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino;
}
