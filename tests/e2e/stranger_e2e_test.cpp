// A stranger on the same network against the real receiver: the receiver in
// its namespace, the paired device in namespace 1, the stranger in namespace
// 2. Idle connections on every device port, a stranger whose TCP 7991 drops
// every connection attempt, a device that vanishes, and wrong passwords: the
// paired device's requests are answered within a second throughout.
// Mirroring (7994) takes part when a desktop is there (scripts/with-desktop.sh).
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/device_json.h"
#include "common/device_protocol.h"
#include "desktop_screen.h"
#include "lock_file.h"
#include "log_collector.h"
#include "pattern_streamer.h"
#include "receiver_lab.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kStartMs = 15000;
constexpr uint32_t kAnswerMs = 1000;  // what the paired device must never wait longer than
constexpr int kIdleConnections = 40;

size_t OpenDescriptors(int pid) {
  size_t count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++count;
  return count;
}

// Connections opened from inside a namespace and held open without a byte.
class IdleConnections {
 public:
  void Open(const NetNamespace& ns, const std::string& receiver, uint16_t port, int count) {
    uint32_t ip = 0;
    platform::TextToIpv4(receiver, &ip);
    RunInNamespace(ns, [&] {
      for (int i = 0; i < count; ++i) {
        platform::Socket socket = platform::Socket::Tcp();
        if (socket.Connect(ip, port, 5000) == 0) sockets_.push_back(std::move(socket));
      }
    });
  }
  // How many the receiver has closed (read end of stream or a reset) within
  // wait_ms, each looked at once.
  int Closed(uint32_t wait_ms) {
    int closed = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (platform::Socket& socket : sockets_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      socket.SetReceiveTimeout(static_cast<uint32_t>(std::max<int64_t>(left.count(), 1)));
      char byte;
      const int got = socket.Recv(&byte, 1);
      if (got == 0 || (got < 0 && platform::LastSocketError() != platform::kSockErrTimedOut))
        ++closed;
    }
    return closed;
  }
  size_t Size() const { return sockets_.size(); }
  std::vector<platform::Socket>& Sockets() { return sockets_; }

 private:
  std::vector<platform::Socket> sockets_;
};

class StrangerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    service_guard_ = std::make_unique<HeldLockFile>(lab_.LockPath("VPService"));
    ASSERT_TRUE(service_guard_->IsHeld());
    ASSERT_TRUE(log_.Start(lab_.ReceiverNs()));
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : log_.Lines()) std::cerr << "log: " << line << "\n";
  }

  void StartReceiver(const std::string& password = "") {
    if (!password.empty()) {
      std::filesystem::create_directories(lab_.ConfigHome() + "/Velaport");
      WriteBytes(lab_.ConfigHome() + "/Velaport/config.ini",
                 Utf16LeFile("[GENERAL]\r\nPassword=" + password + "\r\n"));
    }
    desktop_ = std::getenv("DISPLAY") != nullptr;
    ASSERT_TRUE(desktop_ ? lab_.StartReceiverOnDesktop(receiver_) : lab_.StartReceiver(receiver_));
  }
  std::unique_ptr<DeviceEmulator> Device(int i, DeviceOptions options = {}) {
    auto device = lab_.StartDevice(i, std::move(options));
    if (device && !WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(i), kStartMs))
      device.reset();
    return device;
  }
  // The paired device asks for the lock state; the milliseconds until the
  // answer arrived, or -1 when it did not within 5 s.
  static int64_t RoundTrip(DeviceEmulator& device) {
    const size_t mark = device.MessageCount();
    const auto sent = Clock::now();
    if (device.RequestLockState() != 0) return -1;
    auto answer = device.WaitForCommand(kActPairing, 27, 5000, mark);
    if (!answer) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(answer->at - sent).count();
  }
  static void ExpectAnswered(DeviceEmulator& device, const char* when) {
    const int64_t ms = RoundTrip(device);
    EXPECT_GE(ms, 0) << when << ": no answer";
    EXPECT_LE(ms, kAnswerMs) << when;
  }

  ReceiverLab lab_{2};
  std::unique_ptr<HeldLockFile> service_guard_;
  LogCollector log_;
  NamespaceProcess receiver_;
  bool desktop_ = false;
};

TEST_F(StrangerTest, IdleConnectionsOnEveryPortBlockNothingAndAreClosed) {
  StartReceiver();
  auto device = Device(1);
  ASSERT_TRUE(device);
  ASSERT_EQ(device->PairAndWait("", 5000), "1");
  device::PatternStreamer stream;
  if (desktop_) {
    const size_t mark = device->MessageCount();
    ASSERT_EQ(device->StartMirroring(640, 360, 0), 0);
    ASSERT_TRUE(device->WaitForCommand(kActDisplay, 1, 10000, mark)) << "mirroring did not start";
    device::ChunkSender sender;
    ASSERT_EQ(device->ConnectMirrorStream(&sender), 0);
    ASSERT_TRUE(stream.Start(std::move(sender), 640, 360, 15));
  }
  ExpectAnswered(*device, "before the stranger");
  const size_t descriptors_before = OpenDescriptors(receiver_.Pid());

  const std::string receiver = ReceiverLab::ReceiverAddress(2);
  IdleConnections frames, files, streams;
  frames.Open(lab_.DeviceNs(2), receiver, kDeviceTcpPort, kIdleConnections);
  files.Open(lab_.DeviceNs(2), receiver, kFileTransferPort, kIdleConnections);
  if (desktop_) streams.Open(lab_.DeviceNs(2), receiver, kMirrorStreamPort, kIdleConnections);
  EXPECT_EQ(frames.Size(), static_cast<size_t>(kIdleConnections));

  for (int i = 0; i < 5; ++i) ExpectAnswered(*device, "with the stranger's connections open");
  // Paired-only ports close the stranger at once, before a byte is read;
  // 7991 keeps a few (the per-address cap) and closes the rest.
  EXPECT_EQ(files.Closed(3000), static_cast<int>(files.Size()));
  if (desktop_) {
    EXPECT_EQ(streams.Closed(3000), static_cast<int>(streams.Size()));
  }
  const size_t descriptors_during = OpenDescriptors(receiver_.Pid());
  EXPECT_LE(descriptors_during, descriptors_before + 12)
      << "before " << descriptors_before << ", during " << descriptors_during;
  // The rest of the stranger's 7991 connections are closed after the read
  // time-out (10 s).
  EXPECT_EQ(frames.Closed(20000), kIdleConnections);
  ExpectAnswered(*device, "after the time-out");
  if (desktop_) {
    EXPECT_TRUE(stream.IsConnected()) << "the paired device's stream was cut";
    const size_t sent = stream.Sent();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(stream.Sent(), sent) << "the paired device's stream stalled";
  }
}

TEST_F(StrangerTest, StrangersStreamAndFileHeaderGetNothing) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "mirroring needs a desktop";
  StartReceiver();
  auto device = Device(1);
  ASSERT_TRUE(device);
  ASSERT_EQ(device->PairAndWait("", 5000), "1");
  const size_t mark = device->MessageCount();
  ASSERT_EQ(device->StartMirroring(640, 360, 0), 0);
  ASSERT_TRUE(device->WaitForCommand(kActDisplay, 1, 10000, mark));
  auto stranger = Device(2);
  ASSERT_TRUE(stranger);
  // The stranger's own pattern stream is closed before it is read.
  device::ChunkSender sender;
  ASSERT_EQ(stranger->ConnectMirrorStream(&sender), 0);
  device::PatternStreamer stream;
  ASSERT_TRUE(stream.Start(std::move(sender), 640, 360, 15));
  EXPECT_TRUE(log_.WaitForLine("connection from " + ReceiverLab::DeviceAddress(2) + " refused",
                               5000));
  const auto deadline = Clock::now() + 5s;
  while (stream.IsConnected() && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(stream.IsConnected());
  // A download header on 7992 is answered with nothing but the close.
  IdleConnections files;
  files.Open(lab_.DeviceNs(2), ReceiverLab::ReceiverAddress(2), kFileTransferPort, 1);
  ASSERT_EQ(files.Size(), 1u);
  const std::string json = R"({"act":5,"cmd":5,"filename":"a.txt","startposition":0})";
  const std::string header =
      std::string{static_cast<char>(json.size() >> 8), static_cast<char>(json.size())} + json;
  files.Sockets()[0].SendAll(header.data(), header.size());
  files.Sockets()[0].SetReceiveTimeout(5000);
  char buffer[64];
  EXPECT_LE(files.Sockets()[0].Recv(buffer, sizeof buffer), 0);
}

// A colour the paired device's pattern (red, green, blue, white, a dark bar)
// never shows.
bool IsMagenta(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r > 150 && b > 150 && g < 110;
}

// Magenta pixels on the whole screen, every fourth pixel of every fourth row.
int MagentaPixels(DesktopScreen& screen) {
  constexpr int kLargest = 4096;
  const ScreenShot shot = screen.Grab({0, 0, 0, kLargest, kLargest});  // clipped to the screen
  EXPECT_FALSE(shot.IsEmpty()) << "the screen cannot be read";
  int count = 0;
  for (int y = 0; y < kLargest; y += 4)
    for (int x = 0; x < kLargest; x += 4) count += IsMagenta(shot.PixelAt(x, y)) ? 1 : 0;
  return count;
}

// The mirror window shows the paired device's pattern: its four quadrants.
bool ShowsPattern(DesktopScreen& screen) {
  const auto windows = screen.ShownWindows("Velaport_VideoShow");
  if (windows.size() != 1) return false;
  const ScreenWindow& w = windows[0];
  const ScreenShot shot = screen.Grab(w);
  auto at = [&](double fx, double fy) {
    return shot.PatchAt(w.x + static_cast<int>(fx * w.width), w.y + static_cast<int>(fy * w.height));
  };
  return at(0.25, 0.25) == Patch::Red && at(0.75, 0.25) == Patch::Green &&
         at(0.25, 0.75) == Patch::Blue && at(0.75, 0.75) == Patch::White;
}

// While the paired device mirrors, a stranger streams a magenta picture to
// 7994 again and again: the screen never shows magenta, and keeps showing
// the paired device's picture.
TEST_F(StrangerTest, StrangersStreamNeverReachesTheScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "mirroring needs a desktop";
  DesktopScreen screen;
  ASSERT_TRUE(screen.IsOpen());
  const std::string magenta_file = lab_.File("magenta.h264");
  ASSERT_TRUE(RunCommand("ffmpeg -hide_banner -loglevel error -f lavfi -i "
                         "color=c=0xFF00FF:s=640x360:r=15 -frames:v 30 -c:v libx264 -preset "
                         "ultrafast -tune zerolatency -x264-params keyint=5:repeat-headers=1 "
                         "-pix_fmt yuv420p -f h264 -y " + magenta_file))
      << "ffmpeg is needed";
  std::vector<device::Chunk> magenta;
  ASSERT_TRUE(device::ReadH264File(magenta_file, &magenta));
  ASSERT_FALSE(magenta.empty());

  StartReceiver();
  auto device = Device(1);
  ASSERT_TRUE(device);
  ASSERT_EQ(device->PairAndWait("", 5000), "1");
  const size_t mark = device->MessageCount();
  ASSERT_EQ(device->StartMirroring(640, 360, 0), 0);
  ASSERT_TRUE(device->WaitForCommand(kActDisplay, 1, 10000, mark)) << "mirroring did not start";
  device::ChunkSender sender;
  ASSERT_EQ(device->ConnectMirrorStream(&sender), 0);
  device::PatternStreamer stream;
  ASSERT_TRUE(stream.Start(std::move(sender), 640, 360, 15));
  const auto shown_by = Clock::now() + 20s;
  while (!ShowsPattern(screen) && Clock::now() < shown_by) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(ShowsPattern(screen)) << "the paired device's picture is not shown";
  ASSERT_EQ(MagentaPixels(screen), 0) << "magenta on the screen before the stranger streams";

  auto stranger = Device(2);
  ASSERT_TRUE(stranger);
  std::atomic<bool> streaming{true};
  std::atomic<int> connections{0};
  std::thread streamer([&] {
    // Connects again whenever the receiver closes the connection.
    while (streaming) {
      device::ChunkSender colour;
      if (stranger->ConnectMirrorStream(&colour) == 0) {
        ++connections;
        for (const device::Chunk& chunk : magenta) {
          if (!streaming || !colour.Send(chunk)) break;
          std::this_thread::sleep_for(66ms);
        }
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  int most_magenta = 0;
  int pattern_missed = 0;
  const auto end = Clock::now() + 6s;
  while (Clock::now() < end) {
    most_magenta = std::max(most_magenta, MagentaPixels(screen));
    pattern_missed += ShowsPattern(screen) ? 0 : 1;
    std::this_thread::sleep_for(150ms);
  }
  streaming = false;
  streamer.join();
  EXPECT_GT(connections.load(), 0) << "the stranger never reached 7994";
  EXPECT_EQ(most_magenta, 0) << "the stranger's picture reached the screen";
  EXPECT_EQ(pattern_missed, 0) << "the paired device's picture was not shown throughout";
  EXPECT_TRUE(ShowsPattern(screen));
}

TEST_F(StrangerTest, StrangerWhoseTcpDropsEverythingDelaysNoOne) {
  StartReceiver();
  auto device = Device(1);
  ASSERT_TRUE(device);
  ASSERT_EQ(device->PairAndWait("", 5000), "1");
  auto stranger = Device(2);
  ASSERT_TRUE(stranger);
  // Every connection the receiver opens to the stranger's 7991 goes unanswered.
  const std::string ns = lab_.DeviceNs(2).Name();
  ASSERT_TRUE(RunCommand("ip netns exec " + ns + " nft add table inet vptest && ip netns exec " +
                         ns + " nft add chain inet vptest in '{ type filter hook input priority "
                              "0; }' && ip netns exec " +
                         ns + " nft add rule inet vptest in tcp dport 7991 drop"))
      << "nft is needed (scripts/install-deps.sh)";
  Json::Value pairing = MakeCommand(kActPairing, 1);
  pairing["password"] = "";
  pairing["name"] = "stranger";
  pairing["uid"] = "stranger-uid";
  int64_t slowest = 0;
  int unanswered = 0;
  const auto end = Clock::now() + 15s;
  while (Clock::now() < end) {
    stranger->SendJson(pairing, DeviceChannel::Udp);
    const int64_t ms = RoundTrip(*device);
    if (ms < 0) ++unanswered;
    slowest = std::max(slowest, ms);
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(unanswered, 0);
  EXPECT_LE(slowest, kAnswerMs);
  EXPECT_TRUE(log_.WaitForLine("Process Json Packet from " + ReceiverLab::DeviceAddress(1), 1000));
}

TEST_F(StrangerTest, VanishedDeviceCostsTheOthersNothing) {
  StartReceiver();
  DeviceOptions same;
  same.uid = "one-device-two-addresses";
  auto first = Device(1, same);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->PairAndWait("", 5000), "1");
  // The device leaves the network without a word: its link goes down.
  const std::string ns = lab_.DeviceNs(1).Name();
  ASSERT_TRUE(RunCommand("for l in $(ip -n " + ns +
                         " -o link show | awk -F': ' '{print $2}' | cut -d@ -f1 | grep -v '^lo$');"
                         " do ip -n " + ns + " link set \"$l\" down; done"));
  // It comes back from another address: the receiver tells the old address
  // it was replaced (a connection that can only time out) and answers the
  // new one at once.
  auto second = Device(2, same);
  ASSERT_TRUE(second);
  const size_t mark = second->MessageCount();
  const auto sent = Clock::now();
  ASSERT_EQ(second->Pair(""), 0);
  auto answer = second->WaitForCommand(kActPairing, 22, 5000, mark);
  ASSERT_TRUE(answer);
  EXPECT_EQ(JsonString(answer->json, "result"), "1");
  EXPECT_LE(answer->at - sent, std::chrono::milliseconds(kAnswerMs));
  for (int i = 0; i < 3; ++i) ExpectAnswered(*second, "while the old address times out");
}

TEST_F(StrangerTest, WrongPasswordsAreLimitedAndTheRightOneFromAnotherAddressPairs) {
  StartReceiver("secret");
  auto stranger = Device(2);
  ASSERT_TRUE(stranger);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stranger->PairAndWait("guess" + std::to_string(i), 5000), "0");
  EXPECT_EQ(stranger->PairAndWait("secret", 5000), "0") << "the sixth try was not limited";
  EXPECT_TRUE(log_.WaitForLine("too many wrong passwords", 2000));
  auto device = Device(1);
  ASSERT_TRUE(device);
  const auto sent = Clock::now();
  EXPECT_EQ(device->PairAndWait("secret", 5000), "1");
  EXPECT_LE(Clock::now() - sent, std::chrono::milliseconds(kAnswerMs));
}

}  // namespace

namespace {

// Keep-alives the device received from index from on.
size_t KeepAlivesSince(const DeviceEmulator& device, size_t from) {
  const auto messages = device.Messages();
  size_t count = 0;
  for (size_t i = from; i < messages.size(); ++i) count += messages[i].IsKeepAlive() ? 1 : 0;
  return count;
}

// The receiver under libfaketime: its wall clock follows the offset written
// into a file ("+1h", "-2h"), read again at every call; the monotonic clock
// stays true.
TEST_F(StrangerTest, WallClockStepsNeitherDropALiveDeviceNorKeepASilentOne) {
  const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (!std::filesystem::exists(faketime)) GTEST_SKIP() << "libfaketime is needed";
  const std::string offset_file = lab_.File("faketime");
  WriteBytes(offset_file, "+0\n");
  setenv("LD_PRELOAD", faketime.c_str(), 1);
  setenv("FAKETIME_TIMESTAMP_FILE", offset_file.c_str(), 1);
  setenv("FAKETIME_NO_CACHE", "1", 1);
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  StartReceiver();
  unsetenv("LD_PRELOAD");
  auto device = Device(1);
  ASSERT_TRUE(device);
  ASSERT_EQ(device->PairAndWait("", 5000), "1");
  // Forward by an hour, between two keep-alives: the answer to the last one
  // was heard before the step, the next check comes after it (where seconds
  // of the wall clock would count an hour of silence). The device, answering
  // every keep-alive, stays.
  ASSERT_TRUE(device->WaitFor([](const ReceivedMessage& m) { return m.IsKeepAlive(); }, 10000, 0));
  std::this_thread::sleep_for(1s);
  WriteBytes(offset_file, "+1h\n");
  std::this_thread::sleep_for(4s);
  size_t mark = device->MessageCount();
  std::this_thread::sleep_for(7s);
  EXPECT_GE(KeepAlivesSince(*device, mark), 2u) << "a wall-clock step forward dropped the device";
  // Back by two hours, and the device falls silent: it is dropped after its
  // 50 s all the same (keep-alives stop).
  device->SetAnswerKeepAlives(false);
  WriteBytes(offset_file, "-2h\n");
  const auto silent_since = Clock::now();
  const auto deadline = silent_since + 62s;
  bool dropped = false;
  while (!dropped && Clock::now() < deadline) {
    mark = device->MessageCount();
    std::this_thread::sleep_for(4s);
    dropped = KeepAlivesSince(*device, mark) == 0;
  }
  EXPECT_TRUE(dropped) << "a silent device was kept after a wall-clock step back";
  EXPECT_GE(Clock::now() - silent_since, 45s) << "dropped before its 50 s";
}

}  // namespace
