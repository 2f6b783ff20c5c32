#include "release_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <regex>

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
  platform::HttpResponse response =
      platform::HttpGetToString(CURLEncode(url), limits, buffer);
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

bool ReleaseSource::FetchFile(const std::string& url, const std::string& folder,
                              const std::string& path, const std::string& md5) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!IsFolder(folder) && !platform::CreateFolderTree(folder)) {
      VPLog("cannot create %s", folder.c_str());
      return false;
    }
    switch (FetchOnce(url, path, md5)) {
      case Attempt::kDone: return true;
      case Attempt::kFail: return false;
      case Attempt::kRetry: break;
    }
  }
  VPLog("%s: no good copy after two attempts", url.c_str());
  return false;
}

ReleaseSource::Attempt ReleaseSource::FetchOnce(const std::string& url, const std::string& path,
                                                const std::string& md5) {
  const std::string part = path + ".vpdownload";
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    VPLog("cannot create %s: %s", part.c_str(), std::strerror(errno));
    return Attempt::kFail;
  }
  // The digest is taken and the file written as the bytes arrive, on a
  // thread of their own so that both overlap with the transfer; the first
  // bytes are kept to recognise an error page without reading the file back.
  // An empty chunk ends the writer.
  Md5Digest digest;
  std::string head;
  uint64_t received = 0;
  std::atomic<bool> write_failed{false};
  BlockingQueue<std::string> chunks(16);
  std::thread writer([&] {
    std::string chunk;
    while (chunks.Pop(chunk) == 1 && !chunk.empty()) {
      digest.Update(chunk.data(), chunk.size());
      for (size_t done = 0; done < chunk.size();) {
        ssize_t wrote = write(fd, chunk.data() + done, chunk.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
          write_failed = true;
          chunks.Abort();  // the transfer's next chunk is refused
          return;
        }
        done += static_cast<size_t>(wrote);
      }
    }
  });
  platform::HttpLimits limits = limits_;
  limits.max_body_bytes = kMaxFileBytes;
  platform::HttpResponse response =
      platform::HttpGet(CURLEncode(url), limits, [&](const char* data, size_t size) {
        if (head.size() < 4096) head.append(data, std::min(size, 4096 - head.size()));
        received += size;
        return chunks.Push(std::string(data, size)) == 1;
      });
  chunks.Push(std::string());
  writer.join();
  bool closed = close(fd) == 0;
  auto give_up = [&](Attempt outcome) {
    unlink(part.c_str());
    return outcome;
  };
  if (write_failed || !closed) {
    VPLog("cannot write %s", part.c_str());
    return give_up(Attempt::kFail);
  }
  if (response.result == -1 || received == 0) return give_up(Attempt::kRetry);
  if (response.status == 404 || IsErrorPage(head)) {
    VPLog("%s: not on the server", url.c_str());
    return give_up(Attempt::kFail);
  }
  if (response.result != 0)
    VPLog("%s: %s", url.c_str(), platform::HttpResultText(response.result).c_str());
  std::string actual = digest.HexUpper();
  if (actual != md5) {
    VPLog("%s: digest %s, expected %s", url.c_str(), actual.c_str(), md5.c_str());
    return give_up(Attempt::kRetry);
  }
  if (rename(part.c_str(), path.c_str()) != 0) {
    VPLog("cannot rename %s: %s", part.c_str(), std::strerror(errno));
    return give_up(Attempt::kFail);
  }
  return Attempt::kDone;
}
