// The receiver's hosted-network requests carried out by the real service
// program, with HotspotKit driving a fake NetworkManager client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/device_json.h"
#include "common/settings_store.h"
#include "hosted_network/fake_nmcli.h"
#include "hosted_network/service_process.h"
#include "hotspot_kit.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "receiver/core/hosted_network_requests.h"
#include "receiver/core/service_request.h"
#include "support/private_network.h"
#include "support/udp_listener.h"

namespace {

class HostedNetworkE2E : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnterPrivateNetwork();  // the service binds the product's port 7989
    config_ = new TempDir();
    setenv("XDG_CONFIG_HOME", config_->Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", config_->Path().c_str(), 1);
  }
  static void TearDownTestSuite() { delete config_; }

  static std::string ServicePath() { return VP_SERVICE_PATH; }

  static TempDir* config_;
};

TempDir* HostedNetworkE2E::config_ = nullptr;

TEST_F(HostedNetworkE2E, TwoStartsSendTheSameNameAndPassphraseAndQuitStops) {
  FakeNmcli nmcli;
  ScopedPath path(nmcli.Folder());
  ServiceProcess service;
  ASSERT_TRUE(service.Start(ServicePath()));
  EXPECT_EQ(StartHostedNetwork(), 0);
  EXPECT_EQ(StartHostedNetwork(), 0);
  EXPECT_EQ(StopHostedNetwork(), 0);
  EXPECT_TRUE(service.Quit());

  std::string name, passphrase;
  SettingsStore::Instance().GetHotspotName(&name);
  SettingsStore::Instance().GetHotspotPassphrase(&passphrase);
  const auto calls = nmcli.Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], "[general][status]");  // startDHCP when the library was loaded
  EXPECT_NE(calls[1].find("[ssid][" + name + "][password][" + passphrase + "]"),
            std::string::npos);
  EXPECT_EQ(calls[2], calls[1]);
  EXPECT_EQ(calls[3], "[connection][down][id][Velaport-Hotspot]");
  EXPECT_EQ(calls[4], calls[3]);  // the network does not outlive the receiver
}

// Each signal ends the service as the quit datagram does: the network it
// opened is closed and the code is 0. SIGTERM is sent again and again, so a
// rare ordering fault shows.
TEST_F(HostedNetworkE2E, SignalsStopTheNetworkAndEndTheServiceWithZero) {
  FakeNmcli nmcli;
  ScopedPath path(nmcli.Folder());
  std::vector<int> signals = {SIGINT, SIGHUP};
  signals.resize(52, SIGTERM);
  for (size_t i = 0; i < signals.size(); ++i) {
    const size_t calls_before = nmcli.Calls().size();
    ServiceProcess service;
    ASSERT_TRUE(service.Start(ServicePath())) << i;
    ASSERT_EQ(StartHostedNetwork(), 0) << i;
    int code = -1;
    EXPECT_TRUE(service.EndWithSignal(signals[i], &code)) << "signal " << signals[i] << ", run " << i
                                                          << ", code " << code;
    const auto calls = nmcli.Calls();
    ASSERT_GT(calls.size(), calls_before) << i;
    EXPECT_EQ(calls.back(), "[connection][down][id][Velaport-Hotspot]") << "run " << i;
  }
}

// The service logs each request it gets; the passphrase in it is not
// readable by whoever listens to the log port.
TEST_F(HostedNetworkE2E, RequestLogLineShowsAsterisksForThePassphrase) {
  UdpListener log(58372);
  ASSERT_TRUE(log.IsBound());
  FakeNmcli nmcli;
  ScopedPath path(nmcli.Folder());
  ServiceProcess service;
  ASSERT_TRUE(service.Start(ServicePath()));
  ASSERT_EQ(StartHostedNetwork(), 0);
  std::string passphrase;
  SettingsStore::Instance().GetHotspotPassphrase(&passphrase);
  bool seen = false;
  while (auto line = log.Receive(3000)) {
    EXPECT_EQ(line->find(passphrase), std::string::npos) << *line;
    if (line->find("service json from") != std::string::npos) {
      seen = true;
      EXPECT_NE(line->find("\"password\" : \"******\""), std::string::npos) << *line;
      break;
    }
  }
  EXPECT_TRUE(seen);
}

// True once something holds the service's port (within timeout_ms).
bool WaitUntilServicePortTaken(uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    platform::Socket probe = platform::Socket::Udp();
    if (!probe.Bind(platform::LoopbackIpv4(), kServicePort)) return true;
    probe.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The helper told to quit stops its hosted network, which may take seconds.
// A receiver that starts meanwhile must get a helper that serves: the old
// one no longer answers, so it must have let go of its guard, and the
// receiver starts a fresh one.
TEST_F(HostedNetworkE2E, ReceiverStartingWhileTheHelperStopsItsNetworkGetsAFreshHelper) {
  FakeNmcli nmcli;
  ScopedPath path(nmcli.Folder() + ":" + std::getenv("PATH"));
  ServiceProcess old_helper;
  ASSERT_TRUE(old_helper.Start(ServicePath()));
  ASSERT_EQ(StartHostedNetwork(), 0);
  nmcli.SetSlowStop(true);
  ASSERT_GT(SendServiceQuit(), 0);
  const std::string down = "[connection][down][id][Velaport-Hotspot]";
  auto stopping = [&] {
    const auto calls = nmcli.Calls();
    return std::find(calls.begin(), calls.end(), down) != calls.end();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!stopping() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(stopping());
  nmcli.SetSlowStop(false);  // only the old helper's stop is slow

  const std::string receiver_path =
      std::filesystem::path(ServicePath()).parent_path().string() + "/Velaport";
  const int receiver = platform::StartProcess(receiver_path, {"--headless"});
  ASSERT_GT(receiver, 0);
  EXPECT_TRUE(WaitUntilServicePortTaken(10000));
  EXPECT_EQ(StartHostedNetwork(), 0);  // answered by the fresh helper
  // All of that happened while the old helper was still in its stop.
  EXPECT_TRUE(old_helper.IsRunning());
  int code = -1;
  EXPECT_TRUE(old_helper.WaitForEnd((FakeNmcli::kSlowStopSeconds + 10) * 1000, &code));
  EXPECT_EQ(code, 0);

  // The receiver's orderly end ends its helper, which stops its network.
  const size_t calls_before = nmcli.Calls().size();
  ASSERT_TRUE(platform::TerminateProcess(receiver));
  code = -1;
  EXPECT_TRUE(platform::WaitProcess(receiver, 10000, &code));
  EXPECT_EQ(code, 0);
  const auto port_free_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool port_free = false;
  while (!port_free && std::chrono::steady_clock::now() < port_free_by) {
    platform::Socket probe = platform::Socket::Udp();
    port_free = probe.Bind(platform::LoopbackIpv4(), kServicePort);
    if (!port_free) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(port_free);
  const auto calls = nmcli.Calls();
  ASSERT_GT(calls.size(), calls_before);
  EXPECT_EQ(calls.back(), down);
}

TEST_F(HostedNetworkE2E, WithoutNetworkManagerTheStartAnswersItsCode) {
  TempDir empty;
  ScopedPath path(empty.Path());
  ServiceProcess service;
  ASSERT_TRUE(service.Start(ServicePath()));
  EXPECT_EQ(StartHostedNetwork(), kHotspotNoNetworkManager);
}

TEST_F(HostedNetworkE2E, WithoutTheLibraryTheServiceAnswersMinusOne) {
  // A copy of the program in a folder of its own has no library beside it.
  TempDir folder;
  const std::string copy = folder.File("VelaportService");
  std::filesystem::copy_file(ServicePath(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  ServiceProcess service;
  ASSERT_TRUE(service.Start(copy));
  for (int act : {2, 4}) {
    Json::Value request = MakeCommand(act, 0);
    request["ssid"] = "Velaport_1A2B";
    request["password"] = "12345678";
    Json::Value reply;
    ASSERT_TRUE(SendServiceRequest(request, &reply)) << act;
    EXPECT_EQ(reply, [] {
      Json::Value expected(Json::objectValue);
      expected["code"] = -1;
      return expected;
    }()) << act;
  }
}

TEST_F(HostedNetworkE2E, OtherActIsNotAnsweredAndTheRequestTimesOut) {
  FakeNmcli nmcli;
  ScopedPath path(nmcli.Folder());
  ServiceProcess service;
  ASSERT_TRUE(service.Start(ServicePath()));
  const auto start = std::chrono::steady_clock::now();
  Json::Value reply;
  EXPECT_FALSE(SendServiceRequest(MakeCommand(3, 0), &reply));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(29));
  EXPECT_TRUE(reply.isNull());
  // Still serving: a stop request is answered after the silent one.
  EXPECT_EQ(StopHostedNetwork(), 0);
}

}  // namespace
