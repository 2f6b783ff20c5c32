// Slide shows as a device drives them, on the real office: the device's
// "next" (or "previous") until the office shows the new slide, seen through a
// second UNO connection (the controller's index) and on the screen's pixels;
// a thumbnail's export at 746 x 420; the office's start and the bridge's
// first connection. Baselines in the same run: the same step made by calling
// the library directly in this process, a thumbnail that already exists, and
// a connection to the office once it runs.
//
//   sudo scripts/with-desktop.sh build/default/bin/slide_show_bench [steps, default 100]
//
// Run by hand, not in CI (root for the namespaces, a desktop, the office).
// Prints one JSON object per line (milliseconds).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/device_json.h"
#include "common/slide_bridge_api.h"
#include "desktop_screen.h"
#include "platform/shared_library.h"
#include "platform/system.h"
#include "platform/text.h"
#include "receiver_lab.h"
#include "slide_remote.h"
#include "support/temp_dir.h"
#include "test_office.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  size_t index = static_cast<size_t>(std::ceil(q * samples.size()));
  return samples[std::min(index == 0 ? 0 : index - 1, samples.size() - 1)];
}

// Time from `from` until the condition holds (polled as fast as it can be), -1 after 5 s.
double Until(Clock::time_point from, const std::function<bool()>& condition) {
  const auto end = from + std::chrono::seconds(5);
  while (Clock::now() < end)
    if (condition()) return Ms(from);
  return -1;
}

Patch SlidePatch(int index) {
  static const Patch patches[] = {Patch::Red, Patch::Green, Patch::Blue, Patch::White,
                                  Patch::Other};
  return patches[index];
}

struct StepTimes {
  std::vector<double> index_ms, pixels_ms;
};

// steps alternating between slides 1 and 2; step(next) makes one step.
StepTimes Measure(int steps, TestOffice& office, DesktopScreen& screen,
                  const std::function<void(bool next)>& step) {
  StepTimes times;
  for (int i = 0; i < steps; ++i) {
    const bool next = i % 2 == 0;
    const int target = next ? 1 : 0;
    const auto began = Clock::now();
    step(next);
    times.index_ms.push_back(Until(began, [&] { return office.ShowIndex() == target; }));
    times.pixels_ms.push_back(
        Until(began, [&] { return screen.PatchAt(960, 540) == SlidePatch(target); }));
  }
  return times;
}

void PrintSteps(const char* name, const StepTimes& device, const StepTimes& direct) {
  std::printf(
      "{\"bench\":\"%s\",\"steps\":%zu,\"index_p50_ms\":%.1f,\"index_p95_ms\":%.1f,"
      "\"pixels_p50_ms\":%.1f,\"pixels_p95_ms\":%.1f,\"baseline_direct_index_p50_ms\":%.1f,"
      "\"baseline_direct_index_p95_ms\":%.1f,\"baseline_direct_pixels_p50_ms\":%.1f,"
      "\"baseline_direct_pixels_p95_ms\":%.1f}\n",
      name, device.index_ms.size(), Quantile(device.index_ms, 0.5), Quantile(device.index_ms, 0.95),
      Quantile(device.pixels_ms, 0.5), Quantile(device.pixels_ms, 0.95),
      Quantile(direct.index_ms, 0.5), Quantile(direct.index_ms, 0.95),
      Quantile(direct.pixels_ms, 0.5), Quantile(direct.pixels_ms, 0.95));
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
  const std::string pipe = "vp_slide_bench_" + std::to_string(getpid());
  setenv("VELAPORT_OFFICE_PIPE", pipe.c_str(), 1);
  DesktopScreen screen;
  if (!screen.IsOpen()) {
    std::fprintf(stderr, "needs a desktop (scripts/with-desktop.sh)\n");
    return 1;
  }
  TempDir folder;
  TestOffice office(pipe);
  if (!office.Start() || !office.MakeDeck(folder.File("bench.odp"))) {
    std::fprintf(stderr, "the office did not start\n");
    return 1;
  }
  platform::SharedLibrary bridge;
  if (!bridge.Open(platform::ProgramFolder() + "/" + kSlideBridgeLibrary)) {
    std::fprintf(stderr, "%s\n", bridge.LastError().c_str());
    return 1;
  }
  auto call = [&](const char* name) {
    return reinterpret_cast<slide_bridge_api::NoArgs>(bridge.Symbol(name))();
  };
  call("initOle");
  const auto connect = Clock::now();
  call("GetIsFullScreen");  // connects
  const double connect_ms = Ms(connect);
  const auto query = Clock::now();
  call("GetIsFullScreen");
  const double query_ms = Ms(query);
  std::printf(
      "{\"bench\":\"office_start\",\"office_start_ms\":%.0f,\"bridge_connect_ms\":%.1f,"
      "\"baseline_bridge_query_ms\":%.2f}\n",
      office.StartMs(), connect_ms, query_ms);

  // Thumbnail: a new export, then the same page again (the file is reused).
  std::u16string thumbs = platform::Utf8ToUtf16(folder.File("thumbs") + "/");
  auto extract = reinterpret_cast<slide_bridge_api::ExtractSlideThumbnails>(
      bridge.Symbol("ExtractSlideThumbnails"));
  std::vector<double> export_ms, reuse_ms;
  int size = 0;
  for (int page = 1; page <= 5; ++page) {
    auto began = Clock::now();
    extract(thumbs.c_str(), page, 746, 420, nullptr, &size);
    export_ms.push_back(Ms(began));
    began = Clock::now();
    extract(thumbs.c_str(), page, 746, 420, nullptr, &size);
    reuse_ms.push_back(Ms(began));
  }
  std::printf(
      "{\"bench\":\"thumbnail_746x420\",\"exports\":%zu,\"export_p50_ms\":%.1f,"
      "\"export_max_ms\":%.1f,\"baseline_existing_p50_ms\":%.1f}\n",
      export_ms.size(), Quantile(export_ms, 0.5), Quantile(export_ms, 1.0),
      Quantile(reuse_ms, 0.5));

  // The direct path: the library in this process.
  if (call("StartSlideShow") != 0) return 1;
  while (screen.PatchAt(960, 540) != Patch::Red)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  StepTimes direct =
      Measure(steps, office, screen, [&](bool next) { call(next ? "NextSlide" : "PrevSlide"); });
  call("StopSlideShow");

  // The device's path: the emulator in its namespace, the receiver in its own.
  ReceiverLab lab(1);
  NamespaceProcess receiver;
  if (!lab.IsReady() || !lab.StartReceiverOnDesktop(receiver)) return 1;
  auto device = lab.StartDevice(1);
  if (!device || !WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), 20000) ||
      device->PairAndWait("", 10000) != "1")
    return 1;
  SlideRemote remote(*device);
  remote.WaitReply(20, remote.Start(), 15000);
  while (screen.PatchAt(960, 540) != Patch::Red)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  StepTimes through_device =
      Measure(steps, office, screen, [&](bool next) { next ? remote.Next() : remote.Previous(); });
  remote.WaitReply(20, remote.Stop(), 15000);
  PrintSteps("device_step_to_slide_shown", through_device, direct);
  return 0;
}
