// A file-transfer service over a temporary receive folder, a recording
// sender, an injected free-space figure and a set of paired addresses.
#pragma once

#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>

#include "common/device_json.h"
#include "receiver/files/file_transfer_service.h"
#include "receiver/files/progress_file.h"
#include "receiver/link/link_fakes.h"
#include "support/temp_dir.h"

// Default device id. Target and Request use it, so files land under recv/dev-1.
inline constexpr const char* kUid = "dev-1";
// Loopback in network byte order, the form passed as the peer address to BeginUpload and to the
// listener.
inline const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Builds recv/ and slides/deck/ in a temporary folder. service_ is built from sender_ and the
// Environment callbacks, which read free_bytes_ and paired_ at call time, so a test can change
// them between requests.
class FileTransferFixture : public testing::Test {
 protected:
  FileTransferFixture() {
    std::filesystem::create_directories(dir_.File("recv"));
    std::filesystem::create_directories(dir_.File("slides/deck"));
  }

  // The callbacks capture this, so the environment is only usable while the fixture lives.
  // paired_lock_ guards both paired_ and rendered_.
  FileTransferEnvironment Environment() {
    return FileTransferEnvironment{
        [this] { return dir_.File("recv/"); },
        [this](const std::string&) { return free_bytes_.load(); },
        [this](const std::string& address) {
          std::lock_guard lock(paired_lock_);
          return paired_.count(address) > 0;
        },
        [this](int slide, int width, int height) {
          std::lock_guard lock(paired_lock_);
          rendered_.push_back({slide, width, height});
        },
        dir_.File("slides/")};
  }

  // filesize is set only for cmd 1 and startposition only for cmd 5, so size means the announced
  // size for uploads and the start offset for downloads. transmitID is derived from the name:
  // a.bin gives t-a.bin.
  static Json::Value Request(int cmd, const std::string& name, int64_t size,
                             const std::string& uid = kUid) {
    Json::Value request = MakeCommand(5, cmd);
    request["filename"] = name;
    request["deviceUUID"] = uid;
    request["transmitID"] = "t-" + name;
    if (cmd == 1) request["filesize"] = Json::Int64(size);
    if (cmd == 5) request["startposition"] = Json::Int64(size);
    return request;
  }
  // The header text a device sends first on an upload or download connection, built from the same
  // request.
  static std::string HeaderText(const Json::Value& request) {
    Json::Value header = request;
    header["cmd"] = request["cmd"];
    return DeviceJsonText(header);
  }

  std::string Target(const std::string& name, const std::string& uid = kUid) {
    return dir_.File("recv/" + uid + "/" + name);
  }
  // Everything below the test's folder, for checks that nothing else appeared.
  std::set<std::string> Tree() {
    std::set<std::string> paths;
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path()))
      paths.insert(entry.path().string());
    return paths;
  }

  // Sends the whole of bytes through an upload connection's sink, in blocks.
  void Upload(const std::string& name, const std::string& bytes, size_t from = 0) {
    // from skips the bytes already received; the rest go in 10240-byte blocks. Example: 25000
    // bytes from 0 go as 10240, 10240 and 4520.
    auto sink = service_.BeginUpload(HeaderText(Request(1, name, static_cast<int64_t>(bytes.size()))),
                                     kLoopback);
    ASSERT_TRUE(sink);
    for (size_t at = from; at < bytes.size(); at += 10240) {
      const size_t n = std::min<size_t>(10240, bytes.size() - at);
      sink->OnChunk(reinterpret_cast<const uint8_t*>(bytes.data()) + at, n);
    }
    // An empty file still gets one zero-length OnChunk call.
    if (bytes.empty()) sink->OnChunk(nullptr, 0);
  }

  // Filters the recorded replies by cmd; Sent(4) gives the completion notices.
  std::vector<SentJson> Sent(int cmd) {
    std::vector<SentJson> found;
    for (auto& sent : sender_.Json())
      if (JsonInt(sent.value, "cmd") == cmd) found.push_back(sent);
    return found;
  }

  struct Rendered {
    int slide, width, height;
  };

  TempDir dir_;
  RecordingSender sender_;
  // One tebibyte by default, so only tests that lower it meet a free-space refusal.
  std::atomic<int64_t> free_bytes_{int64_t{1} << 40};
  std::mutex paired_lock_;
  // Only loopback is paired, so requests from the test's own address pass.
  std::set<std::string> paired_{"127.0.0.1"};
  std::vector<Rendered> rendered_;
  // Declared last, so sender_ and the state its callbacks read are built first.
  FileTransferService service_{sender_, Environment()};
};

// Deterministic file content: the byte at each offset.
inline std::string Pattern(size_t size, size_t from = 0) {
  // Each byte is derived from its absolute offset, so Pattern(n, from) equals the matching slice
  // of a longer pattern. For example, Pattern(4096, 4096) equals bytes 4096 to 8191 of
  // Pattern(8192).
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(((from + i) * 2654435761u) >> 13);
  return bytes;
}
