// A release on a local server and an installation folder P for the
// updater's tests: the server's folder gets "Release.txt", "FileInfo.xml" and
// the files; P gets "VelaportUpdate.ini" pointing at the server.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "updater/file_digest.h"
#include "updater/staged_digests.h"
#include "updater/update_paths.h"

inline std::string Md5Of(const std::string& bytes) {
  Md5Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.HexUpper();
}

inline void WriteFileMaking(const std::string& path, const std::string& bytes) {
  std::string folder = path.substr(0, path.rfind('/'));
  std::string command;
  for (size_t at = 1; (at = folder.find('/', at)) != std::string::npos; ++at)
    mkdir(folder.substr(0, at).c_str(), 0755);
  mkdir(folder.c_str(), 0755);
  WriteBytes(path, bytes);
}

class ReleaseFixture {
 public:
  struct File {
    std::string locpath;  // "" or "lang" ...
    std::string name;
    std::string bytes;
    std::string md5;      // empty: the bytes' digest
  };

  explicit ReleaseFixture(HttpTestServer::Mode mode = HttpTestServer::Mode::kServe)
      : server_(ServerRoot(), mode), paths_(UpdatePaths::InFolder(install_.Path())) {
    paths_.user_state = JoinPath(user_.Path(), "Pending");  // never the real settings folder
    Setting("url", server_.BaseUrl());
    Setting("connect_timeout", "3");
    Setting("transfer_timeout", "3");
    Setting("stall_timeout", "2");
  }

  // Publishes version and the files (served below "files/<locpath>/").
  void Publish(const std::string& version, const std::vector<File>& files) {
    WriteBytes(server_root_.File("Release.txt"), version);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n";
    for (const File& file : files) {
      std::string urlpath = file.locpath.empty() ? "files" : "files/" + file.locpath;
      WriteFileMaking(server_root_.Path() + "/" + urlpath + "/" + file.name, file.bytes);
      xml += "  <file><name>" + file.name + "</name><md5>" +
             (file.md5.empty() ? Md5Of(file.bytes) : file.md5) + "</md5><urlpath>" + urlpath +
             "</urlpath><locpath>" + file.locpath + "</locpath></file>\n";
    }
    xml += "</Root>\n";
    WriteBytes(server_root_.File("FileInfo.xml"), xml);
  }

  // Writes a file of the installation, relative to P.
  void Install(const std::string& rel, const std::string& bytes) {
    WriteFileMaking(JoinPath(paths_.folder, rel), bytes);
  }
  std::string Installed(const std::string& rel) const {
    return ReadBytes(JoinPath(paths_.folder, rel));
  }
  // Stages a file as stage 0 would, recording its digest for stage 2.
  void Stage(const std::string& rel, const std::string& bytes) {
    WriteFileMaking(JoinPath(paths_.staging, rel), bytes);
    staged_[rel] = Md5Of(bytes);
    WriteStagedDigests(paths_.staging, staged_);
  }

  void Setting(const std::string& key, const std::string& value) {
    platform::WriteProfileString("GENERAL", key, value, paths_.settings);
  }
  std::string SettingText(const std::string& key) const {
    return platform::GetProfileString("GENERAL", key, "<absent>", paths_.settings);
  }

  // The stage and staged files of a user who cannot write P.
  std::string UserSettings() const { return JoinPath(paths_.user_state, "VelaportUpdate.ini"); }
  std::string UserStaging() const { return JoinPath(paths_.user_state, "$UpdateTemp"); }
  void UserSetting(const std::string& key, const std::string& value) {
    if (access(UserSettings().c_str(), F_OK) != 0) WriteFileMaking(UserSettings(), "");
    platform::WriteProfileString("GENERAL", key, value, UserSettings());
  }
  std::string UserSettingText(const std::string& key) const {
    return platform::GetProfileString("GENERAL", key, "<absent>", UserSettings());
  }
  void UserStage(const std::string& rel, const std::string& bytes) {
    WriteFileMaking(JoinPath(UserStaging(), rel), bytes);
  }

  const UpdatePaths& Paths() const { return paths_; }
  HttpTestServer& Server() { return server_; }
  std::string ServerFile(const std::string& rel) const { return server_root_.File(rel); }

 private:
  const std::string& ServerRoot() const { return server_root_.Path(); }

  TempDir server_root_;
  TempDir install_;
  TempDir user_;
  HttpTestServer server_;
  UpdatePaths paths_;
  std::map<std::string, std::string> staged_;
};

inline bool PathExists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}
