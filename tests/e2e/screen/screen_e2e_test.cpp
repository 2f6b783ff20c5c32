// The PC's screen on emulated devices through the real programs: Velaport runs
// in the lab's receiver namespace on the test's desktop, where a window of
// four coloured patches is shown; each device pairs from a namespace of its
// own, listens on its stream port 7993, decodes what arrives and echoes the
// timestamps. A second, unpaired device sends the same commands and is
// ignored. Needs a desktop (scripts/with-desktop.sh) and root.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/device_json.h"
#include "desktop_screen.h"
#include "lock_file.h"
#include "log_collector.h"
#include "patch_window.h"
#include "receiver_lab.h"
#include "screen_receiver.h"
#include "screen_reports.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kAnswerMs = 10000;
constexpr uint32_t kStartMs = 20000;
// The window: a quarter of the screen in from each side.
constexpr int kX = 480, kY = 270, kW = 960, kH = 540;

struct Rgb {
  int r, g, b;
};

Rgb PixelOf(const std::vector<uint8_t>& bgra, int width, int x, int y) {
  const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
  return {p[2], p[1], p[0]};
}

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) < 48 && std::abs(a.g - b.g) < 48 && std::abs(a.b - b.b) < 48;
}

std::string Text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

std::string RunAndCollect(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  if (status != 0) output += "exit status " + std::to_string(status);
  return output;
}

class ScreenE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    service_guard_ = std::make_unique<HeldLockFile>(lab_.LockPath("VPService"));
    ASSERT_TRUE(service_guard_->IsHeld());
    ASSERT_TRUE(log_.Start(lab_.ReceiverNs()));
    ASSERT_TRUE(lab_.StartReceiverOnDesktop(receiver_));
    for (int i = 1; i <= 2; ++i) {
      devices_.push_back(lab_.StartDevice(i));
      ASSERT_TRUE(devices_.back());
      ASSERT_TRUE(WaitUntilDiscovered(*devices_.back(), ReceiverLab::ReceiverAddress(i), kStartMs));
      // Device 2 stays a stranger: the receiver pairs one device at a time.
      if (i == 1) {
        ASSERT_EQ(devices_.back()->PairAndWait("", kAnswerMs), "1");
      }
      device::ScreenReceiver::Options options;
      options.save_path = lab_.File("stream" + std::to_string(i) + ".h264");
      streams_.push_back(std::make_unique<device::ScreenReceiver>(options));
      ASSERT_TRUE(devices_.back()->StartScreenReceiver(streams_.back().get()));
      devices_.back()->EchoTimestampsOf(streams_.back().get());
    }
    started_ = true;
  }

  void TearDown() override {
    if (!started_) return;
    EXPECT_TRUE(receiver_.IsRunning()) << "Velaport ended during the test";
    if (HasFailure())
      for (const std::string& line : log_.Lines()) std::cerr << "log: " << line << "\n";
    for (auto& stream : streams_) stream->Stop();
    for (auto& device : devices_) device->Stop();
    ASSERT_TRUE(receiver_.Signal(SIGTERM));
    int code = -1;
    EXPECT_TRUE(receiver_.Wait(10000, &code)) << "Velaport did not end on SIGTERM";
    EXPECT_EQ(code, 0);
  }

  // The newest picture at device i shows the patches where the window lies.
  ::testing::AssertionResult ShowsPatches(int i, int mark_x = -1) {
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    uint64_t index = 0;
    if (!streams_[i - 1]->LatestPicture(&bgra, &w, &h, &index))
      return ::testing::AssertionFailure() << "no picture";
    if (w != 1920 || h != 1080) return ::testing::AssertionFailure() << w << "x" << h;
    struct Spot {
      int x, y;
      Rgb want;
    } spots[] = {
        {kX + kW / 4, kY + kH / 4 + kH / 8, {255, 0, 0}},
        {kX + 3 * kW / 4, kY + kH / 4, {0, 255, 0}},
        {kX + kW / 4, kY + 3 * kH / 4, {0, 0, 255}},
        {kX + 3 * kW / 4, kY + 3 * kH / 4, {255, 255, 255}},
    };
    for (const Spot& s : spots) {
      Rgb got = PixelOf(bgra, w, s.x, s.y);
      if (!Near(got, s.want))
        return ::testing::AssertionFailure() << "at " << s.x << "," << s.y << " " << Text(got);
    }
    if (mark_x >= 0 && !Near(PixelOf(bgra, w, mark_x, kY + kH / 4), {0, 0, 0}))
      return ::testing::AssertionFailure() << "no mark at " << mark_x;
    return ::testing::AssertionSuccess();
  }

  ReceiverLab lab_{3};  // namespace 3: for the vpscreen program
  std::unique_ptr<HeldLockFile> service_guard_;
  LogCollector log_;
  NamespaceProcess receiver_;
  std::vector<std::unique_ptr<DeviceEmulator>> devices_;
  std::vector<std::unique_ptr<device::ScreenReceiver>> streams_;
  bool started_ = false;
};

TEST_F(ScreenE2E, TheScreenReachesTheOwnerAndOnlyTheOwner) {
  PatchWindow window(kX, kY, kW, kH);
  ASSERT_TRUE(window.IsShown());
  DeviceEmulator& owner = *devices_[0];
  DeviceEmulator& other = *devices_[1];
  device::ScreenReceiver& stream = *streams_[0];

  ASSERT_EQ(owner.StartScreenMirroring(), 0);
  ASSERT_TRUE(log_.WaitForLine("screen mirroring started for", kAnswerMs));
  ASSERT_EQ(other.StartScreenMirroring(), 0);  // a stranger: no stream for it
  ASSERT_TRUE(WaitUntil([&] { return stream.Pictures() >= 10; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsPatches(1); })) << ShowsPatches(1).message();

  // A change on the screen reaches the device.
  window.SetMark(kW / 8, 40);
  EXPECT_TRUE(WaitUntil([&] { return ShowsPatches(1, kX + kW / 8 + 20); }))
      << ShowsPatches(1, kX + kW / 8 + 20).message();

  // Timestamps arrive every 25 units and their echoes are answered with delays.
  ASSERT_TRUE(WaitUntil([&] { return stream.Timestamps() >= 2; }));
  auto delay = owner.WaitForCommand(3, 4, kAnswerMs);
  ASSERT_TRUE(delay);
  EXPECT_FALSE(JsonString(delay->json, "delay").empty());

  // The size query; the stranger's stop changes nothing and its query is not answered.
  ASSERT_EQ(owner.QueryScreenSize(), 0);
  auto size = owner.WaitForCommand(3, 20, kAnswerMs);
  ASSERT_TRUE(size);
  EXPECT_EQ(JsonString(size->json, "width"), "1920");
  EXPECT_EQ(JsonString(size->json, "height"), "1080");
  ASSERT_EQ(other.StopScreenMirroring(), 0);
  ASSERT_EQ(other.QueryScreenSize(), 0);
  const uint64_t pictures = stream.Pictures();
  EXPECT_TRUE(WaitUntil([&] { return stream.Pictures() >= pictures + 10; }));
  EXPECT_EQ(streams_[1]->Connections(), 0u);
  EXPECT_FALSE(other.WaitForCommand(3, 20, 200));

  // Reports from the owner, then its stop: the stream ends.
  ASSERT_EQ(owner.ReportScreenBitrate(300), 0);
  ASSERT_EQ(owner.ReportScreenBandwidth(1000), 0);
  ASSERT_EQ(owner.StopScreenMirroring(), 0);
  ASSERT_TRUE(log_.WaitForLine("screen mirroring stopped for", kAnswerMs));
  ASSERT_TRUE(log_.WaitForLine("usage record: Bandwidth | 300KB/S", kAnswerMs));
  // The stop closes the stream: once the device has read it to its end,
  // every picture sent is counted (however slow the loaded machine is).
  EXPECT_TRUE(WaitUntil([&] { return stream.ConnectionsEnded() >= stream.Connections(); }));
  const uint64_t stopped_at = stream.Pictures();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(stream.Pictures(), stopped_at) << "pictures after the stop";
  EXPECT_EQ(stream.DecodeErrors(), 0u);
  EXPECT_FALSE(stream.FramingBroken());

  // The saved stream is valid H.264 for FFmpeg's own tools.
  stream.Stop();
  const std::string errors =
      RunAndCollect("ffmpeg -hide_banner -nostdin -v error -i " + lab_.File("stream1.h264") +
                    " -f null - 2>&1");
  EXPECT_EQ(errors, "");
}

// The owner reports by itself, as a phone does: the bandwidth test's result
// (held to a slow link's 2000 KB/s) sets the encoder's budget, and the
// bit-rate reports of the stream as it arrived make the period's record.
TEST_F(ScreenE2E, TheDeviceReportsItsBandwidthAndBitRateByItself) {
  device::ScreenReceiver& stream = *streams_[0];
  device::ScreenReports::Options options;
  options.period_ms = 500;
  options.test_timeout_ms = 20000;
  options.max_bandwidth_kbps = 2000;
  device::ScreenReports reports(*devices_[0], stream, options);
  ASSERT_EQ(devices_[0]->StartScreenMirroring(), 0);
  reports.Start();
  ASSERT_TRUE(log_.WaitForLine("screen encoder: bandwidth set to 2000 KB/s", 30000));
  EXPECT_TRUE(WaitUntil([&] { return reports.ReportedBandwidthKBps() == 2000u; }, 5s));
  // Three reports, and an echoed timestamp: the record needs both kinds.
  ASSERT_TRUE(WaitUntil([&] {
    return reports.BitrateReports() >= 3 && stream.Pictures() >= 10 && stream.Timestamps() >= 1;
  }));
  reports.Stop();
  ASSERT_EQ(devices_[0]->StopScreenMirroring(), 0);
  ASSERT_TRUE(log_.WaitForLine("usage record: Bandwidth | ", kAnswerMs));
  // The average of what the device reported: the stream did arrive, and a
  // still screen stays well inside a 2000 KB/s budget.
  const std::string kRecord = "usage record: Bandwidth | ";
  long recorded = -1;
  for (const std::string& line : log_.Lines()) {
    const size_t at = line.find(kRecord);
    if (at != std::string::npos) recorded = std::atol(line.c_str() + at + kRecord.size());
  }
  EXPECT_GT(recorded, 0);
  EXPECT_LT(recorded, 2000);
}

// The vpscreen program, as a person would watch the PC's screen with it: its
// window shows the patch window's colours where they belong; closing the
// window stops the mirroring and leaves a saved stream FFmpeg decodes cleanly.
TEST_F(ScreenE2E, VpscreenShowsThePcScreenInItsWindow) {
  // Top left, away from the middle, where the window manager puts a new window.
  constexpr int px = 0, py = 0, pw = 400, ph = 240;
  PatchWindow patches(px, py, pw, ph);
  ASSERT_TRUE(patches.IsShown());
  DesktopScreen desktop;
  ASSERT_TRUE(desktop.IsOpen());
  // The receiver pairs one device at a time: the fixture's first device leaves.
  ASSERT_EQ(devices_[0]->Disconnect(), 0);
  const std::string output = lab_.File("vpscreen.out");
  const std::string saved = lab_.File("vpscreen.h264");
  NamespaceProcess vpscreen;
  ASSERT_TRUE(vpscreen.Start(lab_.DeviceNs(3).Name(), ReceiverLab::BuildBin() + "/vpscreen",
                             {"--receiver", ReceiverLab::ReceiverAddress(3), "--save", saved,
                              "--max-bandwidth", "2000", "--seconds", "120"},
                             {{"DISPLAY", std::getenv("DISPLAY")}}, output));
  auto read_output = [&] {
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The window's picture is the screen fitted into the client area.
  ScreenWindow shown;
  auto shows_patches = [&]() -> ::testing::AssertionResult {
    std::vector<ScreenWindow> windows = desktop.ShownWindows("vpscreen");
    if (windows.empty()) return ::testing::AssertionFailure() << "no window";
    shown = windows.front();
    ScreenShot shot = desktop.Grab(shown);
    if (shot.IsEmpty()) return ::testing::AssertionFailure() << "window unreadable";
    const double scale = std::min(shown.width / 1920.0, shown.height / 1080.0);
    const int ox = shown.x + static_cast<int>((shown.width - 1920 * scale) / 2);
    const int oy = shown.y + static_cast<int>((shown.height - 1080 * scale) / 2);
    auto at = [&](int sx, int sy) {
      return shot.PatchAt(ox + static_cast<int>(sx * scale), oy + static_cast<int>(sy * scale));
    };
    struct Spot {
      int x, y;
      Patch want;
    } spots[] = {{px + pw / 4, py + ph / 4, Patch::Red},
                 {px + 3 * pw / 4, py + ph / 4, Patch::Green},
                 {px + pw / 4, py + 3 * ph / 4, Patch::Blue},
                 {px + 3 * pw / 4, py + 3 * ph / 4, Patch::White}};
    for (const Spot& s : spots)
      if (at(s.x, s.y) != s.want)
        return ::testing::AssertionFailure()
               << "screen " << s.x << "," << s.y << " shows " << static_cast<int>(at(s.x, s.y))
               << " in the window at " << shown.x << "," << shown.y << " " << shown.width << "x"
               << shown.height;
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(WaitUntil(shows_patches, 60s)) << shows_patches().message() << "\n" << read_output();
  ASSERT_NE(shown.id, 0u) << read_output();
  desktop.RequestClose(shown.id);
  int code = -1;
  ASSERT_TRUE(vpscreen.Wait(30000, &code)) << read_output();
  const std::string text = read_output();
  EXPECT_EQ(code, 0) << text;
  EXPECT_NE(text.find("receiving the PC's screen"), std::string::npos) << text;
  EXPECT_NE(text.find(" 0 decode errors, saved to " + saved), std::string::npos) << text;
  EXPECT_TRUE(log_.WaitForLine("screen mirroring stopped for", kAnswerMs));
  EXPECT_EQ(RunAndCollect("ffmpeg -hide_banner -nostdin -v error -i " + saved + " -f null - 2>&1"),
            "");
}

TEST_F(ScreenE2E, TheBandwidthTestAndTheDepartureOfEveryDevice) {
  DeviceEmulator::BandwidthResult test = devices_[0]->RunBandwidthTest(20000);
  EXPECT_EQ(test.bytes, 4u * 1024 * 1024);
  EXPECT_GT(test.kbps, 0u);

  // A stranger's test request opens no connection.
  ASSERT_EQ(devices_[1]->RunBandwidthTest(1000).bytes, 0u);

  ASSERT_EQ(devices_[0]->StartScreenMirroring(), 0);
  ASSERT_TRUE(WaitUntil([&] { return streams_[0]->Pictures() >= 5; }));
  ASSERT_EQ(devices_[0]->Disconnect(), 0);
  ASSERT_TRUE(log_.WaitForLine("screen mirroring stopped: every device has gone", kAnswerMs));
  EXPECT_TRUE(WaitUntil(
      [&] { return streams_[0]->ConnectionsEnded() >= streams_[0]->Connections(); }));
  const uint64_t stopped_at = streams_[0]->Pictures();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(streams_[0]->Pictures(), stopped_at);
  int stops = 0;
  for (const std::string& line : log_.Lines())
    stops += line.find("screen mirroring stopped") != std::string::npos;
  EXPECT_EQ(stops, 1);
}

}  // namespace
