/*
 * Tests SettingsStore, which keeps settings in a UTF-16 config.ini under a subfolder of the folder
 * it is given, in section GENERAL. On first read, the getters generate the device id, an empty
 * password and the hotspot name and passphrase, and write them back. The receive path and device
 * name fall back to defaults. Checks go through GetProfileString, the raw bytes and stat modes.
 * When the file cannot be used (a folder in its place, mode 0, or no folder at all), the store
 * keeps values in memory for the run and leaves the disk as it was.
 */
#include "common/settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/profile.h"
#include "platform/system.h"
#include "support/temp_dir.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Constructing the store creates the subfolder and the file.
  SettingsStore store_{dir_.Path()};
  std::string Stored(const char* key) {
    // The "<absent>" default tells a missing key apart from an empty value.
    return platform::GetProfileString("GENERAL", key, "<absent>", store_.FilePath());
  }
};

TEST_F(SettingsStoreTest, FirstStartCreatesFileWithOnlyByteOrderMark) {
  EXPECT_EQ(store_.FilePath(), dir_.Path() + "/Velaport/config.ini");
  // A new file holds only the byte-order mark, with no section yet.
  EXPECT_EQ(ReadBytes(store_.FilePath()), "\xFF\xFE");
}

TEST_F(SettingsStoreTest, DeviceIdIsGeneratedOnceAndKept) {
  std::string id;
  ASSERT_EQ(store_.GetDeviceId(&id), 0);
  // Lower-case hex in groups of 8-4-4-4-12: 36 characters with the hyphens.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                              "[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(Stored("guid"), id);
  std::string again;
  store_.GetDeviceId(&again);
  EXPECT_EQ(again, id);
  EXPECT_EQ(ReadBytes(store_.FilePath()).substr(0, 2), "\xFF\xFE") << "the file stays UTF-16";
}

TEST_F(SettingsStoreTest, ConcurrentFirstReadsAgreeOnOneId) {
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  // Eight threads make the first read at once; every one must end with the same id.
  for (auto& id : ids) threads.emplace_back([&] { store_.GetDeviceId(&id); });
  for (auto& t : threads) t.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_F(SettingsStoreTest, AbsentPasswordIsWrittenEmpty) {
  std::string password = "x";
  store_.GetPassword(&password);
  EXPECT_EQ(password, "");
  EXPECT_EQ(Stored("Password"), "");
  // "Password=" in UTF-16 LE is each ASCII byte followed by a zero byte, 9 characters times 2
  // giving 18 bytes. This proves the empty value reached the file.
  EXPECT_NE(ReadBytes(store_.FilePath()).find(std::string("P\0a\0s\0s\0w\0o\0r\0d\0=\0", 18)),
            std::string::npos);
  store_.WriteString("Password", "s3cret");
  store_.GetPassword(&password);
  EXPECT_EQ(password, "s3cret");
}

TEST_F(SettingsStoreTest, ReceivePathEndsWithSeparator) {
  struct Case {
    const char* stored;
    const char* expected;
  };
  // A trailing '/' is added only when it is missing.
  for (Case c : {Case{"/data/in", "/data/in/"}, Case{"/data/in/", "/data/in/"}}) {
    store_.WriteString("RecvPath", c.stored);
    std::string path;
    store_.GetReceivePath(&path);
    EXPECT_EQ(path, c.expected);
  }
}

TEST_F(SettingsStoreTest, ReceivePathDefaultsToDocumentsFolder) {
  std::string path;
  store_.GetReceivePath(&path);
  EXPECT_EQ(path, platform::DocumentsFolder() + "/Velaport/");
}

TEST_F(SettingsStoreTest, HotspotValuesAreGeneratedOnce) {
  std::string first, second, passphrase, again;
  store_.GetHotspotName(&first);
  store_.GetHotspotName(&second);
  // The name is a fixed prefix plus four uppercase hex digits; the passphrase is eight decimal
  // digits.
  EXPECT_TRUE(std::regex_match(first, std::regex("Velaport_[0-9A-F]{4}"))) << first;
  EXPECT_EQ(first, second);
  store_.GetHotspotPassphrase(&passphrase);
  store_.GetHotspotPassphrase(&again);
  EXPECT_TRUE(std::regex_match(passphrase, std::regex("[0-9]{8}"))) << passphrase;
  EXPECT_EQ(passphrase, again);
  EXPECT_EQ(Stored("ap_ssid"), first);
  EXPECT_EQ(Stored("ap_pass"), passphrase);
}

TEST_F(SettingsStoreTest, DeviceNameCutTo511AndDefaultsToComputerName) {
  std::string name;
  store_.GetDeviceName(&name);
  EXPECT_EQ(name, platform::ComputerName());
  EXPECT_FALSE(name.empty());
  // The computer name comes back non-empty and at most 15 bytes long.
  EXPECT_LE(name.size(), 15u);
  store_.WriteString("DeviceName", std::string(600, 'n'));
  store_.GetDeviceName(&name);
  // 600 characters are stored and 511 come back.
  EXPECT_EQ(name, std::string(511, 'n'));
}

TEST_F(SettingsStoreTest, VersionTextHasThreeParts) {
  std::string version;
  EXPECT_EQ(store_.GetVersionText(&version), 0);
  EXPECT_EQ(version, "2.5.1");
}

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  stat(path.c_str(), &info);
  // Keeps only the permission bits: for example 0100600 becomes 0600.
  return info.st_mode & 07777;
}

TEST_F(SettingsStoreTest, NewFolderAndFileAreForTheUserAlone) {
  EXPECT_EQ(ModeOf(dir_.Path() + "/Velaport"), 0700u);
  EXPECT_EQ(ModeOf(store_.FilePath()), 0600u);
  store_.WriteString("Password", "s3cret");
  EXPECT_EQ(ModeOf(store_.FilePath()), 0600u) << "a rewrite keeps the mode";
}

TEST(SettingsStoreSecrets, PassphrasesOfTwoFirstStartsInOneSecondAreUnrelated) {
  TempDir a, b;
  SettingsStore first(a.Path()), second(b.Path());
  std::string pass_a, pass_b, name_a;
  first.GetHotspotName(&name_a);
  first.GetHotspotPassphrase(&pass_a);
  second.GetHotspotPassphrase(&pass_b);
  // Two stores in separate folders, started one right after the other, must not produce the same
  // passphrase.
  EXPECT_NE(pass_a, pass_b);
  // The name is broadcast; the old generator made the passphrase follow from it.
  EXPECT_EQ(name_a.find(pass_a.substr(0, 4)), std::string::npos);
}

// What a run does with its settings: start (identity, password), a pairing
// (name, password, identity) and a change from the settings page.
void UseLikeARun(SettingsStore& store) {
  // One string is reused for every call; only the calls' effects on the store matter.
  std::string value;
  store.GetDeviceId(&value);
  store.GetPassword(&value);
  store.GetDeviceName(&value);
  store.GetHotspotName(&value);
  store.GetHotspotPassphrase(&value);
  store.WriteString("DeviceName", "Room 4");
}

TEST(SettingsStoreUnreadable, FolderInPlaceOfTheFileStaysAndRunKeepsValuesInMemory) {
  TempDir dir;
  const std::string file = dir.Path() + "/Velaport/config.ini";
  // A folder standing where the file should be puts the store into memory-only mode.
  std::filesystem::create_directories(file);
  SettingsStore store(dir.Path());
  EXPECT_TRUE(store.InMemoryOnly());
  std::string id, again, password = "x", name;
  store.GetDeviceId(&id);
  store.GetDeviceId(&again);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(again, id) << "one identity for the whole run";
  store.GetPassword(&password);
  EXPECT_EQ(password, "");
  // WriteString returns false because nothing reached disk, yet the value is kept for the run.
  EXPECT_FALSE(store.WriteString("DeviceName", "Room 4")) << "nothing was saved";
  store.GetDeviceName(&name);
  EXPECT_EQ(name, "Room 4") << "the change holds for this run";
  UseLikeARun(store);
  // The folder is still there and still empty.
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_TRUE(std::filesystem::is_empty(file));
}

// Runs body in a child process that, when we are root, becomes an ordinary
// user owning folder, so that file modes hold for it. The child's exit
// code is returned.
int RunAsOwnerOf(const std::string& folder, void (*body)(const std::string&)) {
  // The child runs as uid and gid 65534, since root ignores mode 0 and would read the file anyway.
  constexpr uid_t kNobody = 65534;
  // Every entry and then the folder itself pass to that uid, so the child owns them and mode 0
  // still denies it the file.
  if (geteuid() == 0)
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      chown(entry.path().c_str(), kNobody, kNobody);
  if (geteuid() == 0) chown(folder.c_str(), kNobody, kNobody);
  const pid_t child = fork();
  if (child == 0) {
    // The group is set before the user, because once the uid is dropped the group can no longer be
    // changed; failure exits with 3.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    body(folder);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, as shells do.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SettingsStoreUnreadable, ModeZeroFileStaysByteForByte) {
  TempDir dir;
  const std::string folder = dir.Path() + "/Velaport";
  const std::string file = folder + "/config.ini";
  std::filesystem::create_directories(folder);
  const std::string original = Utf16LeFile("[GENERAL]\r\nPassword=s3cret\r\nguid=kept\r\n");
  WriteBytes(file, original);
  chmod(file.c_str(), 0);
  // The lambda captures nothing, so it converts to the function pointer; it exits with 4 if the
  // store did not fall back to memory.
  const int code = RunAsOwnerOf(dir.Path(), [](const std::string& app_data) {
    SettingsStore store(app_data);
    if (!store.InMemoryOnly()) _exit(4);
    UseLikeARun(store);
  });
  ASSERT_EQ(code, 0);
  // Mode, bytes and the folder's single entry are all unchanged, so no file was written beside it.
  EXPECT_EQ(ModeOf(file), 0u);
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1)
      << "no file beside it either";
}

TEST(SettingsStoreWithoutFolder, GivesDefaultsAndKeepsNothing) {
  // With an empty folder nothing can be stored, so every GetDeviceId call generates a fresh id.
  SettingsStore store("");
  std::string id, again;
  store.GetDeviceId(&id);
  store.GetDeviceId(&again);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_NE(id, again) << "nothing can be stored, so each call generates";
}

TEST(SettingsStoreInstance, LivesInXdgConfigHome) {
  TempDir dir;
  // Set before Instance is called, so the file lands in the temporary folder.
  setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(SettingsStore::Instance().FilePath(), dir.Path() + "/Velaport/config.ini");
  EXPECT_EQ(ReadBytes(dir.Path() + "/Velaport/config.ini"), "\xFF\xFE");
}

}  // namespace
