// The usage record of the real receiver program: each run leaves one
// encrypted line; the next start sends it to the statistics service named in
// the settings (a fake on 127.0.0.1:8080 inside the receiver's namespace);
// a service that never answers delays neither the device link nor the end.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "lock_file.h"
#include "log_collector.h"
#include "receiver/stats/usage_data_file.h"
#include "receiver_lab.h"
#include "support/http_test_server.h"

namespace {

constexpr uint32_t kStartMs = 15000;
constexpr const char* kAccepted = R"({"statusCode":200})";

class StatsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    service_guard_ = std::make_unique<HeldLockFile>(lab_.LockPath("VPService"));
    ASSERT_TRUE(service_guard_->IsHeld());
    ASSERT_TRUE(log_.Start(lab_.ReceiverNs()));
  }
  void TearDown() override {
    if (server_) RunInNamespace(lab_.ReceiverNs(), [&] { server_.reset(); });
  }

  std::string DataFile() const { return lab_.ConfigHome() + "/Velaport/Velaport.dat"; }
  std::vector<std::string> Stored() const {
    std::vector<std::string> lines;
    UsageDataFile(DataFile()).ReadPending(&lines);
    return lines;
  }
  void ConfigureServer() {
    std::filesystem::create_directories(lab_.ConfigHome() + "/Velaport");
    WriteBytes(lab_.ConfigHome() + "/Velaport/config.ini",
               Utf16LeFile("[GENERAL]\r\nStatisticsServer=127.0.0.1\r\n"));
  }
  // The fake service, on the product's port inside the receiver's namespace.
  void StartService(HttpTestServer::Mode mode) {
    ASSERT_TRUE(RunInNamespace(lab_.ReceiverNs(), [&] {
      server_ = std::make_unique<HttpTestServer>(site_.Path(), mode, 8080);
    }));
    ASSERT_EQ(server_->Port(), 8080);
    server_->SetPostAnswer(
        [](const std::string&) { return std::optional<std::string>(kAccepted); });
  }
  // One run of the receiver until SIGTERM; the run's exit code.
  int RunReceiverUntil(const std::function<void()>& during) {
    NamespaceProcess receiver;
    EXPECT_TRUE(lab_.StartReceiver(receiver));
    // Ready once its single-instance socket exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (!std::filesystem::exists(lab_.RuntimeDir() + "/Velaport.sock") &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    during();
    receiver.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(receiver.Wait(kStartMs, &code));
    return code;
  }

  ReceiverLab lab_{1};
  TempDir site_;
  std::unique_ptr<HeldLockFile> service_guard_;
  LogCollector log_;
  std::unique_ptr<HttpTestServer> server_;
};

TEST_F(StatsProgramTest, ARunIsStoredOfflineAndSentAtTheNextStart) {
  EXPECT_EQ(RunReceiverUntil([] {}), 0);
  EXPECT_TRUE(log_.WaitForLine("no statistics address configured", 1000));
  const std::vector<std::string> first = Stored();
  ASSERT_EQ(first.size(), 1u);

  ConfigureServer();
  StartService(HttpTestServer::Mode::kServe);
  EXPECT_EQ(RunReceiverUntil(
                [&] { EXPECT_TRUE(log_.WaitForLine("1 of 1 stored reports sent", kStartMs)); }),
            0);
  EXPECT_EQ(server_->PostBodies(), first);
  EXPECT_EQ(server_->Targets().at(0), "/tamsel-sc/ws/servicecenter/behaviour/infogather");
  const std::vector<std::string> after = Stored();
  // The sent line is gone; the one left is the second run's own (two runs in
  // the same second may write the very same text).
  EXPECT_EQ(after.size(), 1u);
}

TEST_F(StatsProgramTest, AServiceThatNeverAnswersDelaysNeitherTheDeviceLinkNorTheEnd) {
  ConfigureServer();
  StartService(HttpTestServer::Mode::kSilent);
  UsageDataFile(DataFile()).Append("an-earlier-run");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunReceiverUntil([&] {
              // The post is out and hangs; the receiver answers a device meanwhile.
              while (server_->Targets().empty() &&
                     std::chrono::steady_clock::now() - started < std::chrono::seconds(15))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
              auto device = lab_.StartDevice(1);
              ASSERT_TRUE(device);
              EXPECT_TRUE(WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), kStartMs));
              // Discovery came before the post gave up (5 s after it went out).
              for (const std::string& line : log_.Lines())
                EXPECT_EQ(line.find("post failed"), std::string::npos) << line;
            }),
            0);
  // Kept for the next start, with this run's line after it.
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], "an-earlier-run");
}

}  // namespace
