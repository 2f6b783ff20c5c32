// Slide shows as a device drives them, on the real office: the device's
// "next" (or "previous") until the office shows the new slide, seen through a
// second UNO connection (the controller's index) and on the screen's pixels,
// with a profile of the library's calls that a step makes;
// a thumbnail's export at 746 x 420; the office's start and the bridge's
// first connection. Baselines in the same run: the same step made by calling
// the library directly in this process and through the test's own UNO
// connection (the office alone), a thumbnail that already exists, and a
// query on the connection once it is open.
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

#include "bench/support/bench_stats.h"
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

Patch SlidePatch(int index) {
  static const Patch patches[] = {Patch::Red, Patch::Green, Patch::Blue, Patch::White,
                                  Patch::Other};
  return patches[index];
}

struct StepTimes {
  std::vector<double> index_ms, pixels_ms;
};

// Steps alternating between slides 1 and 2, made in turn by each of the
// ways (a next and a previous each, then the next way), so that every way
// meets the same load on this shared machine. The controller's index and the
// screen are both watched from the step on, each at most once a millisecond:
// a watch that polled flat out would itself take the office's and the X
// server's time from the show. -1 after 5 s.
std::vector<StepTimes> Measure(int steps, TestOffice& office, DesktopScreen& screen,
                               const std::vector<std::function<void(bool next)>>& ways) {
  std::vector<StepTimes> times(ways.size());
  for (int i = 0; i < steps * static_cast<int>(ways.size()); ++i) {
    const bool next = i % 2 == 0;
    const int target = next ? 1 : 0;
    const size_t way = (i / 2) % ways.size();
    const auto began = Clock::now();
    ways[way](next);
    double index_ms = -1, pixels_ms = -1;
    while ((index_ms < 0 || pixels_ms < 0) && Clock::now() - began < std::chrono::seconds(5)) {
      if (index_ms < 0 && office.ShowIndex() == target) index_ms = Ms(began);
      if (pixels_ms < 0 && screen.PatchAt(960, 540) == SlidePatch(target)) pixels_ms = Ms(began);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    times[way].index_ms.push_back(index_ms);
    times[way].pixels_ms.push_back(pixels_ms);
  }
  return times;
}

void PrintSteps(const char* name, const StepTimes& device, const StepTimes& direct,
                const StepTimes& office) {
  std::printf(
      "{\"bench\":\"%s\",\"steps\":%zu,\"index_p50_ms\":%.1f,\"index_p95_ms\":%.1f,"
      "\"pixels_p50_ms\":%.1f,\"pixels_p95_ms\":%.1f,\"baseline_direct_index_p50_ms\":%.1f,"
      "\"baseline_direct_index_p95_ms\":%.1f,\"baseline_direct_pixels_p50_ms\":%.1f,"
      "\"baseline_direct_pixels_p95_ms\":%.1f,\"baseline_own_uno_index_p50_ms\":%.1f,"
      "\"baseline_own_uno_index_p95_ms\":%.1f,\"baseline_own_uno_pixels_p50_ms\":%.1f,"
      "\"baseline_own_uno_pixels_p95_ms\":%.1f}\n",
      name, device.index_ms.size(), Percentile(device.index_ms, 50), Percentile(device.index_ms, 95),
      Percentile(device.pixels_ms, 50), Percentile(device.pixels_ms, 95),
      Percentile(direct.index_ms, 50), Percentile(direct.index_ms, 95),
      Percentile(direct.pixels_ms, 50), Percentile(direct.pixels_ms, 95),
      Percentile(office.index_ms, 50), Percentile(office.index_ms, 95),
      Percentile(office.pixels_ms, 50), Percentile(office.pixels_ms, 95));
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
      export_ms.size(), Percentile(export_ms, 50), Percentile(export_ms, 100),
      Percentile(reuse_ms, 50));

  // The direct path: the library in this process.
  if (call("StartSlideShow") != 0) return 1;
  while (screen.PatchAt(960, 540) != Patch::Red)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Where a step's time goes: each export the device's "next" makes (the
  // step, then the status reply's queries), beside one query through the
  // test's own connection.
  char16_t name[kSlideNameChars];
  char identity[kSlideIdentityBytes];
  auto file_name = reinterpret_cast<slide_bridge_api::GetFileName>(bridge.Symbol("GetFileName"));
  auto uid = reinterpret_cast<slide_bridge_api::GetSlideShowUID>(bridge.Symbol("GetSlideShowUID"));
  const int samples = 21;
  const double full_screen_ms = MedianMs(samples, [&] { call("GetIsFullScreen"); });
  const double file_name_ms = MedianMs(samples, [&] { file_name(name); });
  const double uid_ms = MedianMs(samples, [&] { uid(identity); });
  const double count_ms = MedianMs(samples, [&] { call("GetSlideCount"); });
  const double current_ms = MedianMs(samples, [&] { call("GetCurrentSlideNum"); });
  const double black_ms = MedianMs(samples, [&] { call("GetIsBlackScreen"); });
  const double step_ms = MedianMs(samples, [&] { call("NextSlide"); });
  const double own_query_ms = MedianMs(samples, [&] { office.ShowIndex(); });
  const double own_step_ms = MedianMs(samples, [&] { office.Step(true); });
  reinterpret_cast<slide_bridge_api::IntArg>(bridge.Symbol("JumpToSlide"))(1);
  std::printf(
      "{\"bench\":\"step_profile\",\"NextSlide_ms\":%.2f,\"status_reply_ms\":%.2f,"
      "\"GetFileName_ms\":%.2f,\"GetSlideShowUID_ms\":%.2f,\"GetSlideCount_ms\":%.2f,"
      "\"GetIsFullScreen_ms\":%.2f,\"GetCurrentSlideNum_ms\":%.2f,\"GetIsBlackScreen_ms\":%.2f,"
      "\"baseline_own_uno_step_ms\":%.2f,\"baseline_own_uno_index_query_ms\":%.2f}\n",
      step_ms, file_name_ms + uid_ms + count_ms + full_screen_ms + current_ms + black_ms,
      file_name_ms, uid_ms, count_ms, full_screen_ms, current_ms, black_ms, own_step_ms,
      own_query_ms);

  call("StopSlideShow");

  // The device's path (the emulator in its namespace, the receiver in its
  // own) in turn with the library called in this process and the office
  // stepped through the test's own connection.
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
  std::vector<StepTimes> times =
      Measure(steps, office, screen,
              {[&](bool next) { next ? remote.Next() : remote.Previous(); },
               [&](bool next) { call(next ? "NextSlide" : "PrevSlide"); },
               [&](bool next) { office.Step(next); }});
  remote.WaitReply(20, remote.Stop(), 15000);
  PrintSteps("device_step_to_slide_shown", times[0], times[1], times[2]);
  return 0;
}
