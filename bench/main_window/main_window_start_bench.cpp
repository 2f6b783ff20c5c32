// How long the windowed receiver takes from its start to its main window
// painted on the screen and to its first answer to a device's discovery, and
// its resident memory once idle; the baseline in the same run is the same
// receiver started with --headless (discovery and memory). Starts alternate
// between the two kinds.
//
//   sudo bash scripts/with-desktop.sh build/default/bin/main_window_start_bench
//   [runs, default 5]
//
// Prints one JSON object per line (milliseconds, KiB).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_stats.h"
#include "desktop_screen.h"
#include "lock_file.h"
#include "receiver_lab.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long RssKib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

bool NearTeal(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return std::abs(r - 0x14) < 24 && std::abs(g - 0xA3) < 24 && std::abs(b - 0x9B) < 24;
}

struct Run {
  double painted_ms = -1, discovered_ms = -1;
  long rss_kib = -1;
};

Run StartOnce(ReceiverLab& lab, DesktopScreen& screen, DeviceEmulator& device, bool windowed) {
  Run run;
  NamespaceProcess receiver;
  const auto start = Clock::now();
  if (!lab.StartReceiverOnDesktop(
          receiver, "",
          windowed ? std::vector<std::string>{} : std::vector<std::string>{"--headless"}))
    return run;
  const auto deadline = start + 30s;
  bool painted = !windowed, discovered = false;
  while ((!painted || !discovered) && Clock::now() < deadline) {
    if (!painted) {
      for (const ScreenWindow& w : screen.ShownWindows("Velaport"))
        if (w.width == 650 && w.height == 450 && NearTeal(screen.PixelAt(w.x + 30, w.y + 88))) {
          run.painted_ms = Ms(Clock::now() - start);
          painted = true;
        }
    }
    if (!discovered && device.DiscoverAndWait(ReceiverLab::BroadcastAddress(1), 10)) {
      run.discovered_ms = Ms(Clock::now() - start);
      discovered = true;
    }
  }
  std::this_thread::sleep_for(3s);  // idle
  run.rss_kib = RssKib(receiver.Pid());
  receiver.End();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs a desktop: scripts/with-desktop.sh\n");
    return 1;
  }
  ReceiverLab lab(1);
  DesktopScreen screen;
  if (!lab.IsReady() || !screen.IsOpen()) {
    std::fprintf(stderr, "needs root (network namespaces) and a display\n");
    return 1;
  }
  HeldLockFile service_guard(lab.LockPath("VPService"));  // the helper counts as running
  auto device = lab.StartDevice(1);
  if (!device) return 1;
  std::vector<double> painted, discovered, headless_discovered, rss, headless_rss;
  for (int i = 0; i < runs; ++i) {
    for (bool windowed : {true, false}) {
      Run r = StartOnce(lab, screen, *device, windowed);
      (windowed ? discovered : headless_discovered).push_back(r.discovered_ms);
      (windowed ? rss : headless_rss).push_back(static_cast<double>(r.rss_kib));
      if (windowed) painted.push_back(r.painted_ms);
    }
  }
  std::printf(
      "{\"bench\":\"main_window_start\",\"runs\":%d,\"window_painted_"
      "median_ms\":%.1f,"
      "\"discovery_answered_median_ms\":%.1f,\"headless_discovery_"
      "answered_median_ms\":%.1f}\n",
      runs, Percentile(painted, 50), Percentile(discovered, 50), Percentile(headless_discovered, 50));
  std::printf(
      "{\"bench\":\"main_window_idle_rss\",\"runs\":%d,\"windowed_"
      "median_kib\":%.0f,"
      "\"headless_median_kib\":%.0f}\n",
      runs, Percentile(rss, 50), Percentile(headless_rss, 50));
  return 0;
}
