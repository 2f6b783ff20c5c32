// The act 3 commands in one process: the real capture manager (a fake
// grabber), encoder and stream sender, the device's stream port played by the
// emulator's screen receiver on 127.0.0.1, replies and usage entries captured.
#include "receiver/screen/vp_mirror_action_processor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "common/device_json.h"
#include "platform/memory.h"
#include "receiver/link/link_fakes.h"
#include "screen_fakes.h"
#include "screen_receiver.h"

namespace {

using namespace std::chrono_literals;

// Quadrants, or with noisy set a full-size screen of fresh noise in every
// grab (large pictures that fill a socket's buffers quickly).
std::atomic<bool> noisy{false};

// Without noisy, the fake grabber serves fixed 320 × 180 quadrants; with it, a 1920 × 1080 frame.
// noisy is read when the grabber is constructed, so it affects only grabbers opened after it is
// set.
class FakeGrabber : public platform::ScreenGrabber {
 public:
  FakeGrabber() {
    width_ = noisy ? 1920 : 320;
    height_ = noisy ? 1080 : 180;
    frame_ = QuadrantFrame(width_, height_);
  }
  const char* Name() const override { return "fake"; }
  // Each noisy grab overwrites every byte from a linear congruential generator, so no two grabs
  // match and nothing compresses well.
  bool Grab(uint8_t* dest) override {
    if (noisy)
      for (uint8_t& b : frame_) {
        seed_ = seed_ * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed_ >> 24);  // the high bits: the low ones repeat quickly
      }
    std::memcpy(dest, frame_.data(), frame_.size());
    return true;
  }
  // The size never changes while a grabber lives, so capture never has to reopen it.
  bool ScreenChanged() override { return false; }

 private:
  std::vector<uint8_t> frame_;
  uint32_t seed_ = 1;
};

// Each usage record is stored as its four fields joined by '|'. For example, "Bandwidth|400KB/S||"
// has an empty number and runtime.
struct Usage : UsageRecordSink {
  void AddRecord(const std::string& operate, const std::string& content, const std::string& number,
                 const std::string& runtime) override {
    std::lock_guard<std::mutex> lock(m);
    entries.push_back(operate + "|" + content + "|" + number + "|" + runtime);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(m);
    return entries;
  }
  std::mutex m;
  std::vector<std::string> entries;
};

struct CountingKeepAwake : ScreenKeepAwake {
  void Request() override { ++requests, held = true; }
  void Withdraw() override { held = false; }
  std::atomic<int> requests{0};
  std::atomic<bool> held{false};
};

// The payload is read as a std::string, so each entry reads like
// "ModeStartNotification:MirrorAction".
struct ModeRecorder : SWINotificationObserver {
  void OnNotification(const std::string& name, const void* payload) override {
    std::lock_guard<std::mutex> lock(m);
    journal.push_back(name + ":" + *static_cast<const std::string*>(payload));
  }
  std::vector<std::string> Journal() {
    std::lock_guard<std::mutex> lock(m);
    return journal;
  }
  std::mutex m;
  std::vector<std::string> journal;
};

constexpr uint16_t kReplyPort = 7991;
const std::string kDeviceA = "127.0.0.1";
const std::string kDeviceB = "127.0.0.2";

// The members are built in declaration order: capture_ and sender_ come before encoder_, which
// holds both. The manual clock_ goes only to the processor, while the sender and encoder run on
// the system clock.
class MirrorActionTest : public ::testing::Test {
 protected:
  // Port 0 lets the stream receiver take a free loopback port, which the processor is then given
  // as the device's stream port. The subscriptions come before the processor exists, so its first
  // mode start is recorded.
  void SetUp() override {
    device::ScreenReceiver::Options options;
    options.bind_ip = platform::LoopbackIpv4();
    options.port = 0;
    stream_ = std::make_unique<device::ScreenReceiver>(options);
    ASSERT_TRUE(stream_->Start());
    NotificationCenter::Instance().Subscribe(kModeStartNotification, &modes_);
    NotificationCenter::Instance().Subscribe(kModeStopNotification, &modes_);
    processor_ = std::make_unique<VPMirrorActionProcessor>(VPMirrorActionProcessor::Parts{
        clients_, capture_, encoder_, sender_, replies_, &usage_, keep_awake_,
        NotificationCenter::Instance(), clock_, stream_->Port(), kReplyPort});
    clients_.Add("a", kDeviceA);
    clients_.Add("b", kDeviceB);
  }
  // The processor is destroyed first, while modes_ is still subscribed. The notification centre is
  // a singleton that outlives the fixture, so modes_ is unsubscribed before it is destroyed, and
  // noisy is cleared for the next test.
  void TearDown() override {
    processor_.reset();
    noisy = false;
    NotificationCenter::Instance().UnsubscribeAll(&modes_);
  }

  // An ASSERT here returns only from this helper. The test goes on after a bad address, but the
  // failure is still reported.
  void Send(const std::string& address, Json::Value value) {
    JsonCommand command;
    ASSERT_TRUE(platform::TextToIpv4(address, &command.peer_ip));
    command.value = std::move(value);
    processor_->ProcessJsonCommand(command);
  }
  void Send(const std::string& address, int cmd) { Send(address, MakeCommand(3, cmd)); }
  void Send(const std::string& address, int cmd, const char* key, const std::string& text) {
    Json::Value v = MakeCommand(3, cmd);
    v[key] = text;
    Send(address, v);
  }

  ManualClock list_clock_;
  RecordingSender list_sender_;
  ClientList clients_{list_clock_, list_sender_, 7990};
  VPCaptureManager capture_{[](std::string* report) {
    *report = "fake";
    return std::make_unique<FakeGrabber>();
  }};
  ManualScreenClock clock_;
  VPScreenSender sender_{SystemScreenClock::Instance()};
  VPH264Encoder encoder_{capture_, sender_, SystemScreenClock::Instance()};
  RecordingSender replies_;
  Usage usage_;
  CountingKeepAwake keep_awake_;
  ModeRecorder modes_;
  std::unique_ptr<device::ScreenReceiver> stream_;
  std::unique_ptr<VPMirrorActionProcessor> processor_;
};

// Command 0 starts mirroring and command 1 stops it. The first starter becomes the owner; a later
// start from another device neither takes over nor opens a second stream connection.
TEST_F(MirrorActionTest, TheFirstStartBecomesOwnerAndOnlyTheOwnerStops) {
  Send(kDeviceA, 0);
  Send(kDeviceB, 0);
  EXPECT_EQ(clients_.MirrorOwner(), kDeviceA);
  EXPECT_TRUE(encoder_.IsRunning());
  EXPECT_TRUE(capture_.IsCaptureRequested());
  EXPECT_EQ(keep_awake_.requests.load(), 1);
  ASSERT_TRUE(WaitUntil([&] { return stream_->Pictures() >= 3; }));
  EXPECT_EQ(stream_->Connections(), 1u) << "the second start made no connection";

  Send(kDeviceB, 1);  // not the owner: nothing changes
  EXPECT_TRUE(encoder_.IsRunning());
  EXPECT_EQ(clients_.MirrorOwner(), kDeviceA);

  Send(kDeviceA, 1);
  EXPECT_FALSE(encoder_.IsRunning());
  EXPECT_FALSE(capture_.IsCaptureRequested());
  EXPECT_EQ(clients_.MirrorOwner(), "");
  EXPECT_FALSE(keep_awake_.held.load());
  EXPECT_EQ(modes_.Journal(), (std::vector<std::string>{"ModeStartNotification:MirrorAction",
                                                        "ModeStopNotification:MirrorAction"}));
  EXPECT_TRUE(replies_.Json().empty());
  EXPECT_TRUE(usage_.Entries().empty()) << "no reports, no usage entries";
}

// The mirror stops only when the last client is removed. A later removal with nothing running
// posts no second mode stop, so the journal stays at two entries.
TEST_F(MirrorActionTest, TheRemovalOfEveryDeviceStopsAndPostsOneModeStop) {
  Send(kDeviceA, 0);
  ASSERT_TRUE(WaitUntil([&] { return stream_->Pictures() >= 1; }));
  clients_.Remove(kDeviceB);
  EXPECT_TRUE(encoder_.IsRunning()) << "one device is left";
  clients_.Remove(kDeviceA);
  EXPECT_FALSE(encoder_.IsRunning());
  EXPECT_FALSE(capture_.IsCaptureRequested());
  EXPECT_FALSE(keep_awake_.held.load());
  EXPECT_EQ(clients_.MirrorOwner(), "");
  EXPECT_EQ(modes_.Journal(), (std::vector<std::string>{"ModeStartNotification:MirrorAction",
                                                        "ModeStopNotification:MirrorAction"}));
  // A later removal of everything with nothing running posts nothing.
  clients_.Add("a", kDeviceA);
  clients_.Remove(kDeviceA);
  EXPECT_EQ(modes_.Journal().size(), 2u);
}

// The two bit-rate reports average to (300 + 500) / 2 = 400 KB/s. At process time 10000, the
// timestamps 9960 and 9939 give delays of 40 and 61 ms, each answered at once with command 4.
// Their mean of 50.5 is recorded as 50.
TEST_F(MirrorActionTest, ReportsOfTheOwnerBecomeTheUsageEntriesOfItsStop) {
  Send(kDeviceA, 0);
  Send(kDeviceA, 8, "bitrate", "300");
  Send(kDeviceA, 8, "bitrate", "500");
  clock_.process_ms = 10000;
  Send(kDeviceA, 25, "timestamp", "9960");
  Send(kDeviceA, 25, "timestamp", "9939");
  Send(kDeviceA, 1);
  EXPECT_EQ(usage_.Entries(), (std::vector<std::string>{"Bandwidth|400KB/S||", "Delay|50ms||"}));
  std::vector<SentJson> replies = replies_.Json();
  ASSERT_EQ(replies.size(), 2u);
  for (const SentJson& r : replies) {
    EXPECT_EQ(r.address, kDeviceA);
    EXPECT_EQ(r.port, kReplyPort);
    EXPECT_EQ(r.transport, 1);
    EXPECT_EQ(JsonInt(r.value, "act"), 3);
    EXPECT_EQ(JsonInt(r.value, "cmd"), 4);
  }
  EXPECT_EQ(JsonString(replies[0].value, "delay"), "40");
  EXPECT_EQ(JsonString(replies[1].value, "delay"), "61");
  // The counters start again with the next period.
  Send(kDeviceA, 0);
  Send(kDeviceA, 8, "bitrate", "100");
  Send(kDeviceA, 1);
  // The count stays at 2: a period with a bit-rate report but no delay sample adds neither entry.
  EXPECT_EQ(usage_.Entries().size(), 2u) << "a bit-rate report without a delay sample";
}

// The oversized and negative bit rates, the non-numeric and oversized budgets, the array timestamp
// and the value that is not an object must all be handled without wrapping. The budget ends at
// kMaxBandwidthKBps, and the usage entry is capped at 2147483647, the largest int. A timestamp
// from the future gives a delay of 0, not a negative or wrapped one.
TEST_F(MirrorActionTest, HostileNumbersNeitherWrapNorCrash) {
  Send(kDeviceA, 0);
  Send(kDeviceA, 8, "bitrate", "99999999999999999999999");
  Send(kDeviceA, 8, "bitrate", "-5");
  Send(kDeviceA, 24, "bandwidth", "abc");
  Send(kDeviceA, 24, "bandwidth", "4294967296000");
  EXPECT_EQ(encoder_.BandwidthKBps(), kMaxBandwidthKBps);
  clock_.process_ms = 100;
  Send(kDeviceA, 25, "timestamp", "5000");  // from the future
  Json::Value odd = MakeCommand(3, 25);
  odd["timestamp"] = Json::Value(Json::arrayValue);
  Send(kDeviceA, odd);
  Send(kDeviceA, Json::Value("not an object"));
  Send(kDeviceA, 1);
  std::vector<std::string> entries = usage_.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "Bandwidth|2147483647KB/S||");
  EXPECT_EQ(entries[1], "Delay|0ms||");
  EXPECT_EQ(JsonString(replies_.Json().at(0).value, "delay"), "0");
}

// Command 6 is answered to the device that asked, even when it does not own the mirror. The reply
// is command 20 with the encoded size as the strings "1920" and "1080".
TEST_F(MirrorActionTest, TheSizeQueryAnswersTheEncodedSizeAsTexts) {
  Send(kDeviceB, 6);
  std::vector<SentJson> replies = replies_.Json();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, DeviceJsonText([] {
              Json::Value v = MakeCommand(3, 20);
              v["width"] = "1920";
              v["height"] = "1080";
              return v;
            }()));
  EXPECT_EQ(replies[0].address, kDeviceB);
  Send(kDeviceB, 99);
  Send(kDeviceB, 2);
  EXPECT_EQ(replies_.Json().size(), 1u) << "others are ignored";
}

// A timestamp message follows the 25th unit and every 25th after it, so the first two come after
// 25 and 50 units. Each timestamp's text must survive a parse and re-format unchanged. The
// stream's framing and decoding must stay intact around them.
TEST_F(MirrorActionTest, EveryTwentyFifthUnitIsFollowedByATimestampInTheTextForm) {
  Send(kDeviceA, 0);
  ASSERT_TRUE(WaitUntil([&] { return stream_->Timestamps() >= 2; }, 30s));
  Send(kDeviceA, 1);
  std::vector<uint64_t> before = stream_->UnitsBeforeTimestamps();
  ASSERT_GE(before.size(), 2u);
  EXPECT_EQ(before[0], 25u);
  EXPECT_EQ(before[1], 50u);
  for (const std::string& text : stream_->TimestampTexts()) {
    Json::Value v;
    ASSERT_TRUE(ParseDeviceJson(text, &v)) << text;
    EXPECT_EQ(text, DeviceJsonText(v)) << "the receiver's text form";
    EXPECT_EQ(JsonInt(v, "act"), 3);
    EXPECT_EQ(JsonInt(v, "cmd"), 7);
    EXPECT_TRUE(v["timestamp"].isString());
  }
  EXPECT_FALSE(stream_->FramingBroken());
  EXPECT_EQ(stream_->DecodeErrors(), 0u);
}

// For each clock from 0 to the largest uint64, the message is a 4-byte big-endian length covering
// the whole message, then five fixed bytes, then the JSON text. So n is the text's length + 9.
TEST(TimestampMessage, BytesAndTextFormForAnyClock) {
  for (uint64_t clock : {uint64_t{0}, uint64_t{40}, uint64_t{123456789},
                         uint64_t{18446744073709551615ull}}) {
    uint8_t message[VPScreenSender::kMaxTimestampMessage];
    const size_t n = VPScreenSender::FormatTimestampMessage(clock, message);
    Json::Value v = MakeCommand(3, 7);
    v["timestamp"] = std::to_string(clock);
    const std::string text = DeviceJsonText(v);
    ASSERT_EQ(n, text.size() + 9);
    EXPECT_EQ(message[0] << 24 | message[1] << 16 | message[2] << 8 | message[3],
              static_cast<int>(n));
    EXPECT_EQ(std::vector<uint8_t>(message + 4, message + 9),
              (std::vector<uint8_t>{0, 0, 1, 0, 1}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message + 9), n - 9), text);
  }
}

// A device listening on a port of its own for the test's 4 MiB.
class TestPort {
 public:
  // A TCP socket listens on a free loopback port, with a backlog of 2.
  TestPort() {
    socket_ = platform::Socket::Tcp();
    socket_.Bind(platform::LoopbackIpv4(), 0);
    socket_.Listen(2);
  }
  std::string Port() const { return std::to_string(socket_.LocalAddress().port); }
  // Bytes read from the first connection within the time; -1 when none came.
  int64_t Receive(int wait_ms) {
    pollfd p{socket_.Fd(), POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return -1;
    platform::Socket c = socket_.Accept();
    c.SetReceiveTimeout(10000);
    int64_t total = 0;
    std::vector<uint8_t> buffer(65536);
    for (int n; (n = c.Recv(buffer.data(), buffer.size())) > 0;) total += n;
    return total;
  }

 private:
  platform::Socket socket_;
};

// The test is sent only when accept is exactly "true" (neither "TRUE" nor an absent key will do)
// and the port is a number from 1 to 65535 ("0", "70000" and "x" are refused). Each refused case
// must open no connection within 150 ms. The test waits for the sending to end so that teardown
// does not race it.
TEST_F(MirrorActionTest, TheBandwidthTestSendsFourMebibytesOnlyWhenAccepted) {
  struct Case {
    const char* accept;
    std::string port;
    bool sent;
  };
  TestPort device;
  const Case cases[] = {
      {"false", device.Port(), false}, {"TRUE", device.Port(), false},
      {"", device.Port(), false},      {"true", "0", false},
      {"true", "70000", false},        {"true", "x", false},
      {"true", device.Port(), true},
  };
  for (const Case& c : cases) {
    Json::Value v = MakeCommand(3, 23);
    if (*c.accept) v["accept"] = c.accept;
    v["port"] = c.port;
    Send(kDeviceA, v);
    if (c.sent) {
      EXPECT_EQ(device.Receive(10000), 4 * 1024 * 1024) << c.accept << " " << c.port;
    } else {
      EXPECT_EQ(device.Receive(150), -1) << c.accept << " " << c.port;
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return !processor_->BandwidthTestRunning(); }));
}

// Stopping the fixture's receiver and building a new processor puts a device in its place that
// accepts the stream with a 4096-byte receive buffer and never reads. Noisy full-size frames at a
// budget of 125000 fill the socket's buffers quickly.
TEST_F(MirrorActionTest, ADeviceThatReadsNothingStallsOnlyItsOwnStream) {
  // The device accepts the stream and never reads it.
  stream_->Stop();
  device::ScreenReceiver::Options options;
  options.bind_ip = platform::LoopbackIpv4();
  options.port = 0;  // any free port: 7993 on loopback may be another run's
  options.read = false;
  options.receive_buffer = 4096;
  device::ScreenReceiver stalled(options);
  ASSERT_TRUE(stalled.Start());
  processor_ = std::make_unique<VPMirrorActionProcessor>(VPMirrorActionProcessor::Parts{
      clients_, capture_, encoder_, sender_, replies_, &usage_, keep_awake_,
      NotificationCenter::Instance(), clock_, stalled.Port(), kReplyPort});
  noisy = true;
  encoder_.SetBandwidth(125000);  // fills the socket's buffers quickly
  Send(kDeviceA, 0);
  ASSERT_TRUE(WaitUntil([&] { return stalled.Connections() >= 1; }));
  const uint32_t units = sender_.UnitsCounted();
  // The stalled connection is given up after its send time-out and made again.
  ASSERT_TRUE(WaitUntil([&] { return stalled.Connections() >= 2; }, 60s));
  // Memory is sampled between the second and third connections. Growth under 32 MiB shows units
  // are dropped, not queued, while the stream is stalled.
  const size_t memory_before = platform::ResidentMemoryBytes();
  ASSERT_TRUE(WaitUntil([&] { return stalled.Connections() >= 3; }, 60s));
  // Other devices are answered at once meanwhile.
  const auto asked = std::chrono::steady_clock::now();
  Send(kDeviceB, 6);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_EQ(replies_.Json().size(), 1u);
  EXPECT_GT(sender_.UnitsCounted(), units) << "the encoder goes on (units are dropped)";
  const size_t memory_after = platform::ResidentMemoryBytes();
  EXPECT_LT(memory_after, memory_before + (32u << 20)) << "nothing queues up";
  // The stop must finish within 10 s even though a send is blocked. Afterwards, neither encoding
  // nor capture may remain.
  const auto stopping = std::chrono::steady_clock::now();
  Send(kDeviceA, 1);
  // A blocked send ends at once; the picture being encoded is finished first.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
  EXPECT_FALSE(encoder_.IsRunning());
  EXPECT_FALSE(capture_.IsCaptureRequested());
}

}  // namespace

namespace {

// A stop interrupts the stream for good: a unit the encoder hands over while
// it is being stopped, even long after the last connection attempt, opens no
// connection that would stay open; the next destination connects again.
TEST(ScreenSenderTest, AnInterruptedStreamStaysClosedUntilTheNextDestination) {
  // The units sent are not a decodable picture, so the receiver only frames them. 0x67 is the
  // header of a sequence parameter set: 0x67 & 0x1F = 7.
  device::ScreenReceiver::Options options;
  options.bind_ip = platform::LoopbackIpv4();
  options.port = 0;
  options.decode = false;
  device::ScreenReceiver device(options);
  ASSERT_TRUE(device.Start());
  ManualScreenClock clock;
  VPScreenSender sender(clock);
  const uint8_t sps[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1f};
  // The connection is made by the first SendNal after SetDestination, so IsConnected is already
  // true when it returns.
  sender.SetDestination(platform::LoopbackIpv4(), device.Port());
  sender.SendNal(sps, sizeof sps);
  ASSERT_TRUE(sender.IsConnected());
  ASSERT_TRUE(WaitUntil([&] { return device.VideoUnits() == 1; }));

  sender.Interrupt();
  ASSERT_TRUE(WaitUntil([&] { return device.ConnectionsEnded() == 1; }));
  // Each step moves the manual clock 5 s past the previous send. Even so, after Interrupt no send
  // reconnects, and the device still counts one connection.
  for (int i = 0; i < 3; ++i) {
    clock.process_ms += 5000;  // well past the pause between two attempts
    sender.SendNal(sps, sizeof sps);
  }
  EXPECT_FALSE(sender.IsConnected());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(device.Connections(), 1u);

  // A new SetDestination lifts the interruption, and the next unit opens the second connection.
  sender.SetDestination(platform::LoopbackIpv4(), device.Port());
  sender.SendNal(sps, sizeof sps);
  EXPECT_TRUE(sender.IsConnected());
  EXPECT_TRUE(WaitUntil([&] { return device.Connections() == 2 && device.VideoUnits() == 2; }));
}

}  // namespace
