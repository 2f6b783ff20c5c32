/*
 * Keeps pending report lines in a data file and upload progress in a cursor file, and writes both
 * only through ReplaceFile. Load rereads the data file, notes its identity, and splits it into
 * pending lines from the cursor's offset, keeping the byte offset just past each line.
 * MarkAccepted writes the cursor from those offsets. Compact and Append rewrite the data file from
 * the loaded lines, remove the cursor and reload, so the state in memory matches the new file.
 */
#include "receiver/stats/usage_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/debug_log.h"

namespace {

// write may store fewer bytes than asked, hence the loop. EINTR retries, and a zero or negative
// count returns false.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A name with no slash lies in the current folder. For "/x" the folder is the root, where substr
  // would give an empty string.
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Replaces path with bytes in one step: a temporary file beside it (mode
// 0600), flushed to disk, renamed over path, and the folder flushed so the
// rename itself survives a power loss.
int ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  // mkstemp fills in the six X characters in place, so afterwards temp names the file it created.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    VPLog("usage record: cannot create %s: %s", temp.c_str(), std::strerror(errno));
    return -1;
  }
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // errno is saved before close, which may change it, so the message reports the write or fsync
  // failure.
  const int write_errno = errno;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    VPLog("usage record: cannot write %s: %s", path.c_str(),
          std::strerror(written ? errno : write_errno));
    ::unlink(temp.c_str());
    return -1;
  }
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

bool ReadFile(const std::string& path, std::string* bytes, struct stat* info) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, info) == 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

UsageDataFile::UsageDataFile(std::string path) : path_(std::move(path)) {}

uint64_t UsageDataFile::CursorOffset(const Identity& file) const {
  std::string text;
  struct stat info {};
  if (!ReadFile(CursorPath(), &text, &info)) return 0;
  Identity named;
  uint64_t offset = 0;
  if (std::sscanf(text.c_str(),
                  "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64 " %" SCNu64,
                  &named.device, &named.inode, &named.size, &named.mtime_sec, &named.mtime_nsec,
                  &offset) != 6 ||
      !(named == file) || offset > file.size)
    return 0;
  return offset;
}

int UsageDataFile::Load() {
  identity_ = {};
  pending_.clear();
  ends_.clear();
  accepted_ = 0;
  std::string bytes;
  struct stat info {};
  if (!ReadFile(path_, &bytes, &info)) {
    if (errno == ENOENT) return 0;
    VPLog("usage record: cannot read %s: %s", path_.c_str(), std::strerror(errno));
    return -1;
  }
  identity_ = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
               static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
               static_cast<int64_t>(info.st_mtim.tv_nsec)};
  // The size is taken from the bytes actually read, so the identity the cursor is checked against
  // matches the bytes its offsets refer to.
  identity_.size = bytes.size();
  uint64_t start = CursorOffset(identity_);
  // A file grown past the bound by something else: only its newest part counts.
  if (bytes.size() > kMaxBytes) {
    // The search starts one byte before the newest kMaxBytes and finds the line feed that ends the
    // line crossing that boundary; the line after it is the first one kept. If no line feed
    // follows, nothing is kept.
    const size_t cut = bytes.find('\n', bytes.size() - kMaxBytes - 1);
    start = std::max<uint64_t>(start, cut == std::string::npos ? bytes.size() : cut + 1);
  }
  size_t skipped = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without its line feed is kept: the bytes are all there is.
    const size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    // A carriage return before the line feed is left out of the line, but next still points past
    // the line feed.
    if (end > start && bytes[end - 1] == '\r') --end;
    // Empty and overlong lines get no entry in pending_ or ends_, so the next rewrite from
    // pending_ leaves them out.
    if (end - start > kMaxLineBytes) {
      ++skipped;
    } else if (end > start) {
      pending_.push_back(bytes.substr(start, end - start));
      ends_.push_back(next);
    }
    start = next;
  }
  if (skipped) VPLog("usage record: %zu overlong lines in %s skipped", skipped, path_.c_str());
  return 0;
}

int UsageDataFile::ReadPending(std::vector<std::string>* lines) {
  const int result = Load();
  *lines = pending_;
  return result;
}

int UsageDataFile::MarkAccepted(size_t count) {
  if (count > pending_.size()) return -1;
  // Lines of 10 and 20 characters at the start of the file give ends_ of 11 and 32, so accepting
  // two writes offset 32 to the cursor. accepted_ is what Compact removes later.
  accepted_ = count;
  if (count == 0) return 0;
  char text[160];
  std::snprintf(text, sizeof text,
                "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %" PRIu64 "\n",
                identity_.device, identity_.inode, identity_.size, identity_.mtime_sec,
                identity_.mtime_nsec, ends_[count - 1]);
  return ReplaceFile(CursorPath(), text);
}

int UsageDataFile::ReplaceData(const std::vector<std::string>& lines) {
  int result = 0;
  if (lines.empty()) {
    // An empty list removes the file; a file that is already absent is not an error.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) result = -1;
  } else {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + '\n';
    result = ReplaceFile(path_, bytes);
  }
  // The cursor named the old file; after the replacement it is stale either
  // way.
  if (result == 0) ::unlink(CursorPath().c_str());
  return result;
}

int UsageDataFile::Compact() {
  if (accepted_ == 0) return 0;
  const int result =
      ReplaceData(std::vector<std::string>(pending_.begin() + accepted_, pending_.end()));
  // The reload makes pending_ and the offsets describe the rewritten file and resets accepted_ to
  // 0.
  if (result == 0) Load();
  return result;
}

int UsageDataFile::Append(const std::string& line) {
  if (path_.empty()) {
    VPLog("usage record: no settings folder, the run's record is not kept");
    return -1;
  }
  if (Load() != 0) return -1;
  std::vector<std::string> lines = pending_;
  lines.push_back(line);
  uint64_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size() + 1;
  size_t dropped = 0;
  // The oldest lines go first until both bounds hold. The newest line is always kept, even when it
  // alone exceeds kMaxBytes. For example, 1000 stored lines plus the new one make 1001, so the
  // first is dropped.
  while (lines.size() - dropped > 1 && (lines.size() - dropped > kMaxLines || bytes > kMaxBytes)) {
    bytes -= lines[dropped].size() + 1;
    ++dropped;
  }
  if (dropped) {
    VPLog("usage record: %zu oldest runs dropped to keep %s within bounds", dropped, path_.c_str());
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(dropped));
  }
  const int result = ReplaceData(lines);
  Load();
  return result;
}
