// The annotation overlay's figures, one JSON object per line, for each window
// backend (ARGB under xcompmgr, Shape without a compositing manager):
// - pen packet to pixels: a device's pen packets at 120 a second go into the
//   annotation processor; a second thread reads the screen until the part of
//   the stroke each packet adds shows. Baseline: this process fills the same
//   spots on a plain X window of its own and the same thread reads them, the
//   floor of putting pixels on this X server and seeing them.
// - processor time (share of one core) of this process and of the X server
//   with the overlay open and idle for 5 s, against 5 s without an overlay;
//   and while drawing at 120 points a second, against the same packets with
//   the overlay stopped. Goal: idle below 1 % of a core. The X server is
//   found as this process's sibling "Xvfb" (scripts/with-desktop.sh starts
//   both); elsewhere its figures are -1.
// Run: bash scripts/with-desktop.sh build/default/bin/annotation_bench
#include <X11/Xlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_stats.h"
#include "compositing_manager.h"
#include "desktop_screen.h"
#include "platform/display.h"
#include "platform/screen_metrics.h"
#include "receiver/control/vp_hid_annotation_processor.h"
#include "receiver/link/device_sender.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPointGap = std::chrono::microseconds(1000000 / 120);
constexpr int kStep = 24;  // pixels between points along a row
constexpr int kRows = 18;
constexpr uint32_t kRed = 0xFF0000;

class NoSender : public DeviceSender {
 public:
  int SendJsonCommand(const std::string&, const std::string&, uint16_t, int) override { return 0; }
  int SendBytes(const void*, size_t size, const std::string&, uint16_t) override {
    return static_cast<int>(size + 1);
  }
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The fields of /proc/<pid>/stat after the command name: state is [0], the
// parent [1], user time [11], system time [12] (clock ticks).
std::vector<std::string> StatFields(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The X server started beside this process, or -1.
int SiblingXServer() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    const std::vector<std::string> fields = StatFields(std::stoi(name));
    if (command == "Xvfb" && fields.size() > 1 && std::stoi(fields[1]) == getppid())
      return std::stoi(name);
  }
  return -1;
}

double ServerCpuSeconds(int pid) {
  const std::vector<std::string> fields = pid > 0 ? StatFields(pid) : std::vector<std::string>{};
  if (fields.size() < 13) return 0;
  return (std::stod(fields[11]) + std::stod(fields[12])) / sysconf(_SC_CLK_TCK);
}

// A white window over the primary screen, drawn by this process: the
// background of the overlay, and the baseline's canvas.
class PlainWindow {
 public:
  explicit PlainWindow(const platform::ScreenRect& area) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), area.x, area.y, area.width,
                            area.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc_, kRed);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  ~PlainWindow() {
    if (!display_) return;
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  void Clear() {
    XClearWindow(display_, window_);
    XSync(display_, False);
  }
  void Dot(int x, int y) {
    XFillRectangle(display_, window_, gc_, x - 4, y - 4, 8, 8);
    XFlush(display_);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
};

struct Point {
  int x, y;
  bool measured;  // a move whose new part of the stroke is looked for
};

// Rows across the primary screen: the first point of a row is a pen down,
// the last a pen up.
std::vector<std::vector<Point>> Rows(const platform::ScreenRect& primary) {
  std::vector<std::vector<Point>> rows;
  for (int r = 0; r < kRows; ++r) {
    std::vector<Point> row;
    const int y = primary.y + 60 + r * (primary.height - 120) / kRows;
    for (int x = primary.x + 60, i = 0; x < primary.x + primary.width - 60; x += kStep, ++i)
      row.push_back({x, y, i >= 2});
    rows.push_back(row);
  }
  return rows;
}

// Sends every point at 120 a second through send(kind, point), while a reader
// thread waits for each measured point's spot (a third of a step past the
// previous point, where only this point's segment draws) to turn red.
std::vector<double> TimePoints(const std::vector<std::vector<Point>>& rows,
                               const std::function<void(int action, const Point&)>& send) {
  struct Spot {
    int x, y;
    Clock::time_point sent;
  };
  std::vector<Spot> spots;
  std::atomic<size_t> published{0};
  std::atomic<bool> done{false};
  size_t total = 0;
  for (const auto& row : rows)
    for (const Point& p : row) total += p.measured;
  spots.reserve(total);
  std::vector<double> latencies;
  std::thread reader([&] {
    DesktopScreen screen;
    for (size_t i = 0; i < total; ++i) {
      while (published.load() <= i && !done) std::this_thread::yield();
      if (published.load() <= i) return;
      const Spot spot = spots[i];
      const auto limit = spot.sent + std::chrono::seconds(2);
      while (screen.PixelAt(spot.x, spot.y) != kRed && Clock::now() < limit) {
      }
      if (Clock::now() < limit)
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - spot.sent).count());
    }
  });
  auto next = Clock::now();
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      std::this_thread::sleep_until(next);
      next += kPointGap;
      const int action = i == 0 ? 1 : i + 1 == row.size() ? 3 : 2;
      if (row[i].measured)
        spots.push_back({row[i].x - kStep + kStep / 3 + 6, row[i].y, Clock::now()});
      send(action, row[i]);
      if (row[i].measured) published = spots.size();
    }
  }
  done = true;
  reader.join();
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

void RunBackend(bool composited) {
  const char* name = composited ? "ARGB" : "Shape";
  CompositingManager compositor;
  if (composited && !compositor.Start()) {
    std::printf("{\"bench\":\"annotation\",\"backend\":\"%s\",\"skipped\":\"xcompmgr\"}\n", name);
    return;
  }
  if (!composited && platform::HasCompositingManager()) {
    std::printf("{\"bench\":\"annotation\",\"backend\":\"%s\",\"skipped\":\"a compositor runs\"}\n",
                name);
    return;
  }
  platform::ScreenRect primary, desk;
  platform::GetScreenAreas(&primary, &desk);
  PlainWindow background(primary);
  NoSender sender;
  NotificationCenter center;
  AnnotationEnvironment environment;
  environment.sender = &sender;
  environment.notifications = &center;
  environment.read_metrics = &VPHIDActionProcessor::ReadScreenMetrics;
  VPHIDAnnotationProcessor processor(std::move(environment));
  const auto command = [&](int cmd) {
    Json::Value value(Json::objectValue);
    value["act"] = kActAnnotation;
    value["cmd"] = cmd;
    processor.ProcessJsonCommand(value, 0x0100007F);
  };
  const auto pen = [&](int action, const Point& p) {
    const auto x = static_cast<uint16_t>(std::min<int64_t>(
        65535, ((p.x - primary.x) * 65535LL + primary.width - 1) / primary.width));
    const auto y = static_cast<uint16_t>(std::min<int64_t>(
        65535, ((p.y - primary.y) * 65535LL + primary.height - 1) / primary.height));
    const uint8_t packet[5] = {static_cast<uint8_t>(0xD0 | action), uint8_t(x >> 8), uint8_t(x),
                               uint8_t(y >> 8), uint8_t(y)};
    processor.ProcessBytePacket(packet, sizeof packet);
  };
  const auto rows = Rows(primary);

  // Baseline first, on the plain window alone.
  const auto base = TimePoints(
      rows, [&](int, const Point& p) { background.Dot(p.x - kStep + kStep / 3 + 6, p.y); });
  background.Clear();
  command(0);
  if (!processor.Overlay().IsRunning()) {
    std::printf("{\"bench\":\"annotation\",\"backend\":\"%s\",\"error\":\"no overlay\"}\n", name);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto chain = TimePoints(rows, pen);
  std::printf(
      "{\"bench\":\"annotation\",\"backend\":\"%s\",\"figure\":\"pen_packet_to_pixels\","
      "\"points_per_s\":120,\"samples\":%zu,\"p50_ms\":%.2f,\"p99_ms\":%.2f,\"max_ms\":%.2f,"
      "\"baseline\":\"XFillRectangle on a plain window\",\"baseline_samples\":%zu,"
      "\"baseline_p50_ms\":%.2f,\"baseline_p99_ms\":%.2f}\n",
      processor.Overlay().BackendName(), chain.size(), Percentile(chain, 50), Percentile(chain, 99),
      chain.empty() ? -1 : chain.back(), base.size(), Percentile(base, 50), Percentile(base, 99));
  command(1);

  // Processor time: idle with and without the overlay, drawing with and without.
  struct Shares {
    double process, server;
  };
  const int server = SiblingXServer();
  const auto share = [server](const std::function<void()>& work) {
    const double cpu = CpuSeconds(), server_cpu = ServerCpuSeconds(server);
    const auto start = Clock::now();
    work();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return Shares{100.0 * (CpuSeconds() - cpu) / wall,
                  server > 0 ? 100.0 * (ServerCpuSeconds(server) - server_cpu) / wall : -1};
  };
  const auto idle = [] { std::this_thread::sleep_for(std::chrono::seconds(5)); };
  const auto draw = [&] {
    auto next = Clock::now();
    const auto end = next + std::chrono::seconds(5);
    for (size_t r = 0; Clock::now() < end; ++r) {
      const auto& row = rows[r % rows.size()];
      for (size_t i = 0; i < row.size() && Clock::now() < end; ++i) {
        std::this_thread::sleep_until(next);
        next += kPointGap;
        pen(i == 0 ? 1 : i + 1 == row.size() ? 3 : 2, row[i]);
      }
    }
  };
  const Shares idle_base = share(idle);
  const Shares draw_base = share(draw);  // the overlay is stopped: packets go nowhere
  command(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Shares idle_cpu = share(idle);
  const Shares draw_cpu = share(draw);
  command(1);
  for (const auto& [who, pick] :
       {std::pair<const char*, double Shares::*>{"this_process", &Shares::process},
        std::pair<const char*, double Shares::*>{"x_server", &Shares::server}})
    std::printf(
        "{\"bench\":\"annotation\",\"backend\":\"%s\",\"figure\":\"cpu_percent_of_a_core\","
        "\"of\":\"%s\",\"idle\":%.3f,\"baseline_idle_no_overlay\":%.3f,\"goal_idle\":1,"
        "\"drawing_120_points_per_s\":%.2f,\"baseline_same_packets_overlay_stopped\":%.3f}\n",
        name, who, idle_cpu.*pick, idle_base.*pick, draw_cpu.*pick, draw_base.*pick);
}

}  // namespace

int main() {
  if (!platform::CanOpenDisplay()) {
    std::printf("{\"bench\":\"annotation\",\"skipped\":\"no desktop\"}\n");
    return 0;
  }
  platform::InitDisplayThreads();
  RunBackend(false);
  RunBackend(true);
  return 0;
}
