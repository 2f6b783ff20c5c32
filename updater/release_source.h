// The update server as the updater sees it: the release version, the
// manifest and the published files, all below one base URL B (ending in "/"):
//
//   B + "Release.txt"                   four dot-separated numbers, nothing else
//   B + "FileInfo.xml"                  the manifest (manifest.h)
//   B + "/" + urlpath + "/" + name      one file's bytes
//
// Requests go out one after the other on one connection kept open between
// them. Every request is escaped with CURLEncode and bounded by the limits (a dead
// or trickling server ends the request, never the updater). An error page
// is recognised by the text "404 Not Found" after the first character of its
// body (up to the first zero byte), or by an HTTP status other than 2xx.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "manifest.h"
#include "platform/http.h"

class ReleaseSource {
 public:
  // Files may take long; the version text and the manifest are small.
  static constexpr uint64_t kMaxTextBytes = 16u << 20;
  static constexpr uint64_t kMaxFileBytes = 1ull << 30;

  ReleaseSource(std::string base_url, platform::HttpLimits limits);

  const std::string& BaseUrl() const { return base_; }

  // One GET into memory. -1 when it cannot start; otherwise the transfer
  // library's result (0 for a completed transfer). *status gets the HTTP
  // status (0 without one).
  int HttpGetToMemory(const std::string& url, std::string* buffer, long* status = nullptr);

  // True when the server publishes a version newer than installed_version;
  // *release gets the published text.
  bool CheckForNewerRelease(const std::string& installed_version, std::string* release);

  // Fetches and parses the manifest and keeps the entries whose installed
  // file (under install_folder) is absent or differs from its digest. True
  // when the manifest was fetched and accepted, also when nothing changed.
  bool LoadManifest(const std::string& install_folder, std::vector<ManifestEntry>* list);

  // Downloads url to path (inside folder, which is created when missing) and
  // checks its digest. The bytes go to a temporary name beside path and are
  // renamed to path only when their digest equals md5, so path never holds
  // wrong content. Two attempts; an error page or a file that cannot be
  // written fails at once.
  bool FetchFile(const std::string& url, const std::string& folder, const std::string& path,
                 const std::string& md5);

  struct FileToFetch {
    std::string url, folder, path, md5;
  };
  // FetchFile for each file, started in the given order, overlapped: while
  // writer threads digest and write one file the next one is received.
  // Each file keeps FetchFile's rules (temporary name, two attempts, an error
  // page fails at once). The first file that fails ends the whole: nothing
  // more is started, files still in flight are abandoned and their temporary
  // names removed; files already verified stay under their names. True when
  // every file is in place.
  bool FetchFiles(const std::vector<FileToFetch>& files);

  // The URL of one manifest entry's file.
  std::string FileUrl(const ManifestEntry& entry) const;

 private:
  enum class Attempt { kDone, kRetry, kFail };
  struct FileJob;
  class Writers;
  // Receives one attempt of file into a job handed to the writers; returns
  // once the bytes have arrived, usually before they are all written.
  std::unique_ptr<FileJob> StartAttempt(const FileToFetch& file, int attempt, Writers& writers);
  // Waits for the job's writer and judges the attempt.
  Attempt FinishAttempt(FileJob& job);

  std::string base_;
  platform::HttpLimits limits_;
  // Every request of a run goes to one server: one connection serves them all.
  platform::HttpConnection connection_;
};

// True when the body (up to its first zero byte) holds "404 Not Found" at a
// position after its first character.
bool IsErrorPage(const std::string& body);
