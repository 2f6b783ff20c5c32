#include "release_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

#include "common/blocking_queue.h"
#include "common/debug_log.h"
#include "common/url_escape.h"
#include "file_digest.h"
#include "platform/system.h"
#include "update_paths.h"
#include "version_compare.h"

namespace {

bool IsSuccessStatus(long status) { return status >= 200 && status < 300; }

bool IsFolder(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool IsErrorPage(const std::string& body) {
  std::string text(body.c_str());  // up to the first zero byte
  size_t at = text.find("404 Not Found");
  return at != std::string::npos && at > 0;
}

ReleaseSource::ReleaseSource(std::string base_url, platform::HttpLimits limits)
    : base_(std::move(base_url)), limits_(limits) {}

int ReleaseSource::HttpGetToMemory(const std::string& url, std::string* buffer, long* status) {
  if (url.empty() || !buffer) return -1;
  platform::HttpLimits limits = limits_;
  limits.max_body_bytes = kMaxTextBytes;
  buffer->clear();
  platform::HttpResponse response =
      connection_.Get(CURLEncode(url), limits, [buffer](const char* data, size_t size) {
        buffer->append(data, size);
        return true;
      });
  if (status) *status = response.status;
  if (response.result != 0)
    VPLog("%s: %s", url.c_str(), platform::HttpResultText(response.result).c_str());
  return response.result;
}

bool ReleaseSource::CheckForNewerRelease(const std::string& installed_version,
                                         std::string* release) {
  std::string body;
  long status = 0;
  int result = HttpGetToMemory(base_ + "Release.txt", &body, &status);
  if (result == -1 || body.empty() || !IsSuccessStatus(status) || IsErrorPage(body)) return false;
  static const std::regex kVersion(R"(\d{1,}\.\d{1,}\.\d{1,}\.\d{1,})");
  if (!std::regex_match(body, kVersion)) {
    VPLog("the release version is not four numbers");
    return false;
  }
  if (release) *release = body;
  return CompareVersions(body, installed_version) == 1;
}

bool ReleaseSource::LoadManifest(const std::string& install_folder,
                                 std::vector<ManifestEntry>* list) {
  list->clear();
  std::string body;
  long status = 0;
  int result = HttpGetToMemory(base_ + "FileInfo.xml", &body, &status);
  if (result == -1 || body.empty() || !IsSuccessStatus(status) || IsErrorPage(body)) return false;
  std::vector<ManifestEntry> entries;
  std::string error;
  if (!ParseManifest(body, &entries, &error)) {
    VPLog("FileInfo.xml: %s", error.c_str());
    return false;
  }
  for (ManifestEntry& entry : entries)
    if (FileNeedsUpdate(JoinPath(install_folder, EntryRelativePath(entry)), entry.md5))
      list->push_back(std::move(entry));
  return true;
}

std::string ReleaseSource::FileUrl(const ManifestEntry& entry) const {
  return base_ + "/" + entry.urlpath + "/" + entry.name;
}

namespace {

// Two writers let the digests of two files go on at once beside the
// transfer of a third; each file in flight holds at most kChunksPerFile
// chunks of the transfer (kChunkBytes each), and at most kFilesAhead
// received files wait for their writers, so memory stays near 12 MiB
// whatever the files' sizes.
constexpr size_t kWriterThreads = 2;
constexpr size_t kFilesAhead = 2;
constexpr size_t kChunksPerFile = 16;
constexpr size_t kChunkBytes = 256 * 1024;
constexpr int kAttempts = 2;

}  // namespace

// One attempt of one file: the receiving thread fills the chunk queue (an
// empty chunk ends it), a writer takes the digest and writes the temporary
// file, then marks the job written.
struct ReleaseSource::FileJob {
  const FileToFetch* file = nullptr;
  int attempt = 0;
  std::string part;  // the temporary name
  int fd = -1;
  bool failed_early = false;  // no transfer took place (folder or file not created)
  BlockingQueue<std::string> chunks{kChunksPerFile};
  // Receiving side: the first bytes (to recognise an error page without
  // reading the file back), the count, the transfer's outcome.
  std::string head;
  uint64_t received = 0;
  platform::HttpResponse response;
  // Writer side, read by the receiving thread only after `written`.
  Md5Digest digest;
  bool write_failed = false;
  std::mutex lock;
  std::condition_variable changed;
  bool written = false;

  void WaitWritten() {
    std::unique_lock hold(lock);
    changed.wait(hold, [this] { return written; });
  }
};

// The writer threads; jobs are taken in the order they are added. Every job
// added is marked written before the writers end, so the destructor may
// only run once each added job has been waited for.
class ReleaseSource::Writers {
 public:
  Writers() : jobs_(kFilesAhead) {
    for (size_t i = 0; i < kWriterThreads; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~Writers() {
    jobs_.Abort();
    for (std::thread& thread : threads_) thread.join();
  }
  Writers(const Writers&) = delete;
  Writers& operator=(const Writers&) = delete;

  // Waits while kFilesAhead jobs already wait for a writer.
  void Add(FileJob* job) { jobs_.Push(std::move(job)); }

 private:
  void Run() {
    FileJob* job = nullptr;
    while (jobs_.Pop(job) == 1) Write(*job);
  }

  static void Write(FileJob& job) {
    std::string chunk;
    // Pop gives 0 when the job was abandoned: the bytes no longer matter.
    while (job.chunks.Pop(chunk) == 1 && !chunk.empty()) {
      job.digest.Update(chunk.data(), chunk.size());
      if (!WriteAll(job.fd, chunk)) {
        job.write_failed = true;
        job.chunks.Abort();  // the transfer's next chunk is refused
        break;
      }
    }
    // Notified under the lock: the receiving thread may free the job as
    // soon as it sees `written`.
    std::lock_guard hold(job.lock);
    job.written = true;
    job.changed.notify_all();
  }

  static bool WriteAll(int fd, const std::string& chunk) {
    for (size_t done = 0; done < chunk.size();) {
      ssize_t wrote = write(fd, chunk.data() + done, chunk.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<size_t>(wrote);
    }
    return true;
  }

  BlockingQueue<FileJob*> jobs_;
  std::vector<std::thread> threads_;
};

bool ReleaseSource::FetchFile(const std::string& url, const std::string& folder,
                              const std::string& path, const std::string& md5) {
  return FetchFiles({FileToFetch{url, folder, path, md5}});
}

bool ReleaseSource::FetchFiles(const std::vector<FileToFetch>& files) {
  Writers writers;
  std::deque<std::unique_ptr<FileJob>> pending;  // received, not yet judged; oldest first
  // Judges the oldest pending job. A second attempt is made and judged at
  // once, so files are judged (and renamed) in their order, and a file that
  // fails leaves no later file under its name.
  auto settle_oldest = [&] {
    std::unique_ptr<FileJob> job = std::move(pending.front());
    pending.pop_front();
    for (;;) {
      switch (FinishAttempt(*job)) {
        case Attempt::kDone: return true;
        case Attempt::kFail: return false;
        case Attempt::kRetry: break;
      }
      if (job->attempt + 1 >= kAttempts) {
        VPLog("%s: no good copy after two attempts", job->file->url.c_str());
        return false;
      }
      job = StartAttempt(*job->file, job->attempt + 1, writers);
    }
  };
  // Two entries may name one file ("a/./f" and "a/f"): they go one after
  // the other, never overlapped, so two writers never share a temporary name.
  auto in_flight = [&](const FileToFetch& file) {
    const std::filesystem::path same = std::filesystem::path(file.path).lexically_normal();
    return std::any_of(pending.begin(), pending.end(), [&](const std::unique_ptr<FileJob>& job) {
      return std::filesystem::path(job->file->path).lexically_normal() == same;
    });
  };
  bool ok = true;
  for (const FileToFetch& file : files) {
    while (ok && in_flight(file)) ok = settle_oldest();
    if (!ok) break;
    pending.push_back(StartAttempt(file, 0, writers));
    while (ok && pending.size() > kFilesAhead) ok = settle_oldest();
    if (!ok) break;
  }
  while (ok && !pending.empty()) ok = settle_oldest();
  // After a failure: the files in flight are abandoned.
  for (std::unique_ptr<FileJob>& job : pending) {
    job->chunks.Abort();
    if (job->failed_early) continue;
    job->WaitWritten();
    close(job->fd);
    unlink(job->part.c_str());
  }
  return ok;
}

std::unique_ptr<ReleaseSource::FileJob> ReleaseSource::StartAttempt(const FileToFetch& file,
                                                                    int attempt,
                                                                    Writers& writers) {
  auto job = std::make_unique<FileJob>();
  job->file = &file;
  job->attempt = attempt;
  job->part = file.path + ".vpdownload";
  if (!IsFolder(file.folder) && !platform::CreateFolderTree(file.folder)) {
    VPLog("cannot create %s", file.folder.c_str());
    job->failed_early = true;
    return job;
  }
  job->fd = open(job->part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (job->fd < 0) {
    VPLog("cannot create %s: %s", job->part.c_str(), std::strerror(errno));
    job->failed_early = true;
    return job;
  }
  writers.Add(job.get());
  platform::HttpLimits limits = limits_;
  limits.max_body_bytes = kMaxFileBytes;
  FileJob& filling = *job;
  // The transfer arrives in pieces of 16 KiB; they are gathered into chunks
  // of kChunkBytes, so a writer wakes once per chunk rather than once per
  // piece, and the chunk budget lets the transfer run a whole small file
  // ahead of its digest.
  std::string chunk;
  job->response = connection_.Get(
      CURLEncode(file.url), limits, [&filling, &chunk](const char* data, size_t size) {
        if (filling.head.size() < 4096)
          filling.head.append(data, std::min(size, 4096 - filling.head.size()));
        filling.received += size;
        while (size > 0) {
          if (chunk.capacity() < kChunkBytes) chunk.reserve(kChunkBytes);
          size_t take = std::min(size, kChunkBytes - chunk.size());
          chunk.append(data, take);
          data += take;
          size -= take;
          if (chunk.size() == kChunkBytes && filling.chunks.Push(std::exchange(chunk, {})) != 1)
            return false;
        }
        return true;
      });
  // The rest, then the end; both are refused when the writer gave up.
  if (chunk.empty() || job->chunks.Push(std::move(chunk)) == 1) job->chunks.Push(std::string());
  return job;
}

ReleaseSource::Attempt ReleaseSource::FinishAttempt(FileJob& job) {
  if (job.failed_early) return Attempt::kFail;
  job.WaitWritten();
  const std::string& url = job.file->url;
  bool closed = close(job.fd) == 0;
  auto give_up = [&](Attempt outcome) {
    unlink(job.part.c_str());
    return outcome;
  };
  if (job.write_failed || !closed) {
    VPLog("cannot write %s", job.part.c_str());
    return give_up(Attempt::kFail);
  }
  const platform::HttpResponse& response = job.response;
  if (response.result == -1 || job.received == 0) return give_up(Attempt::kRetry);
  if (response.status == 404 || IsErrorPage(job.head)) {
    VPLog("%s: not on the server", url.c_str());
    return give_up(Attempt::kFail);
  }
  if (response.result != 0)
    VPLog("%s: %s", url.c_str(), platform::HttpResultText(response.result).c_str());
  std::string actual = job.digest.HexUpper();
  if (actual != job.file->md5) {
    VPLog("%s: digest %s, expected %s", url.c_str(), actual.c_str(), job.file->md5.c_str());
    return give_up(Attempt::kRetry);
  }
  if (rename(job.part.c_str(), job.file->path.c_str()) != 0) {
    VPLog("cannot rename %s: %s", job.part.c_str(), std::strerror(errno));
    return give_up(Attempt::kFail);
  }
  return Attempt::kDone;
}
