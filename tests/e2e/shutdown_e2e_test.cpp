// The receiver's orderly ending under load: a device floods it with
// discovery, pairing, information requests, keep-alives and goodbyes while
// SIGTERM arrives. Every ending must be exit code 0, leave no crash report,
// and write nothing outside the settings folder (the receiver runs from an
// empty working folder, which must stay empty).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "lock_file.h"
#include "receiver_lab.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStartMs = 15000;
constexpr uint32_t kEndMs = 10000;
constexpr int kRuns = 50;

// Every file below folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), folder).string());
  return files;
}

class ShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    // The helper is left out: its guard is held, so the receiver starts none.
    service_guard_ = std::make_unique<HeldLockFile>(lab_.LockPath("VPService"));
    ASSERT_TRUE(service_guard_->IsHeld());
    device_ = lab_.StartDevice(1);
    ASSERT_TRUE(device_);
    device_->SetReceiver(ReceiverLab::ReceiverAddress(1));
  }

  // Velaport started from working_folder inside the receiver's namespace.
  bool StartReceiverIn(NamespaceProcess& receiver, const std::string& working_folder) {
    const std::string command =
        "cd '" + working_folder + "' && exec '" + ReceiverLab::BuildBin() + "/Velaport' --headless";
    return receiver.Start(lab_.ReceiverNs().Name(), "/bin/sh", {"-c", command},
                          lab_.Environment());
  }

  // Sends every kind of request without waiting for answers, until stopped.
  void Flood(const std::atomic<bool>& running) {
    const std::string receiver = ReceiverLab::ReceiverAddress(1);
    while (running) {
      device_->Discover(receiver);
      device_->Pair("");
      device_->RequestInfo();
      device_->SendByteStream({0x00, 0x00});  // keep-alive
      device_->RequestLockState();
      device_->Disconnect();
    }
  }

  ReceiverLab lab_{1};
  std::unique_ptr<HeldLockFile> service_guard_;
  std::unique_ptr<DeviceEmulator> device_;
};

TEST_F(ShutdownTest, SigtermDuringAFloodEndsWithZeroAndLeavesNothingBehind) {
  std::atomic<bool> flooding{true};
  std::thread flood([&] { Flood(flooding); });
  for (int run = 0; run < kRuns && !HasFatalFailure(); ++run) {
    const std::string working = lab_.File("work" + std::to_string(run));
    fs::create_directories(working);
    NamespaceProcess receiver;
    ASSERT_TRUE(StartReceiverIn(receiver, working)) << run;
    ASSERT_TRUE(WaitUntilDiscovered(*device_, ReceiverLab::ReceiverAddress(1), kStartMs)) << run;
    // A varying moment inside the flood.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + (run * 37) % 200));
    ASSERT_TRUE(receiver.Signal(SIGTERM)) << run;
    int code = -1;
    ASSERT_TRUE(receiver.Wait(kEndMs, &code)) << "run " << run << " did not end";
    EXPECT_EQ(code, 0) << "run " << run;
    EXPECT_TRUE(FilesBelow(working).empty()) << "run " << run << " wrote into its working folder";
  }
  flooding = false;
  flood.join();
  for (const std::string& file : FilesBelow(lab_.ConfigHome())) {
    EXPECT_EQ(file.find("crash"), std::string::npos) << file;
    EXPECT_EQ(file.rfind("Velaport/", 0), 0u) << file << " lies outside the settings folder";
  }
  std::error_code ec;
  EXPECT_TRUE(fs::exists(lab_.ConfigHome() + "/Velaport/config.ini", ec));
}

// A folder where config.ini belongs ended the receiver with an uncaught
// exception; now it runs on defaults, pairs, ends with 0 and leaves the
// folder as it was.
TEST_F(ShutdownTest, FolderInPlaceOfTheSettingsFileStaysAsItWas) {
  const std::string config = lab_.ConfigHome() + "/Velaport/config.ini";
  fs::create_directories(config);
  WriteBytes(config + "/kept", "as it was");
  const std::string working = lab_.File("work");
  fs::create_directories(working);
  NamespaceProcess receiver;
  ASSERT_TRUE(StartReceiverIn(receiver, working));
  ASSERT_TRUE(WaitUntilDiscovered(*device_, ReceiverLab::ReceiverAddress(1), kStartMs));
  EXPECT_EQ(device_->PairAndWait("", kStartMs), "1");
  ASSERT_TRUE(receiver.Signal(SIGTERM));
  int code = -1;
  ASSERT_TRUE(receiver.Wait(kEndMs, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::is_directory(config));
  EXPECT_EQ(FilesBelow(config), std::vector<std::string>{"kept"});
  EXPECT_EQ(ReadBytes(config + "/kept"), "as it was");
}

// A config.ini that its owner cannot read (mode 000) was treated as empty
// and written over: the password silently off, a new identity. Root reads a
// mode-000 file, so the receiver runs here as an ordinary user (nobody),
// whose settings folder, runtime folder and working folder it owns.
TEST_F(ShutdownTest, UnreadableSettingsFileOfAnOrdinaryUserStaysAsItWas) {
  constexpr uid_t kUser = 65534;
  constexpr gid_t kGroup = 65534;
  const std::string folder = lab_.ConfigHome() + "/Velaport";
  const std::string config = folder + "/config.ini";
  const std::string content =
      "[GENERAL]\npassword=secret7\nguid=6F1C0D52-0B61-4C9A-9E5B-3C7D2A1B8E40\n";
  fs::create_directories(folder);
  WriteBytes(config, content);
  const std::string working = lab_.File("work");
  fs::create_directories(working);
  // The user may pass through the lab's folder and owns what the run uses.
  ASSERT_EQ(chmod(fs::path(working).parent_path().c_str(), 0711), 0);
  for (const std::string& path :
       {lab_.ConfigHome(), folder, config, lab_.RuntimeDir(), working})
    ASSERT_EQ(chown(path.c_str(), kUser, kGroup), 0) << path;
  ASSERT_EQ(chmod(config.c_str(), 0), 0);
  // The helper's guard, held by the test, must be one the user can test.
  ASSERT_EQ(chmod(lab_.LockPath("VPService").c_str(), 0666), 0);

  const std::string command =
      "cd '" + working + "' && exec '" + ReceiverLab::BuildBin() + "/Velaport' --headless";
  NamespaceProcess receiver;
  ASSERT_TRUE(receiver.Start(lab_.ReceiverNs().Name(), "/usr/bin/setpriv",
                             {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                              command},
                             lab_.Environment()));
  ASSERT_TRUE(WaitUntilDiscovered(*device_, ReceiverLab::ReceiverAddress(1), kStartMs));
  // The run keeps the defaults in memory: no password (the file's "secret7"
  // was never read).
  EXPECT_EQ(device_->PairAndWait("", kStartMs), "1");
  ASSERT_TRUE(receiver.Signal(SIGTERM));
  int code = -1;
  ASSERT_TRUE(receiver.Wait(kEndMs, &code));
  EXPECT_EQ(code, 0);

  struct stat info{};
  ASSERT_EQ(stat(config.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0u);
  EXPECT_EQ(info.st_uid, kUser);
  EXPECT_EQ(ReadBytes(config), content);
  // No copy or temporary file beside it either.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path() == config) continue;
    EXPECT_EQ(entry.path().filename().string().rfind("config", 0), std::string::npos)
        << entry.path();
  }
  EXPECT_TRUE(FilesBelow(working).empty());
}

}  // namespace
