// Latency of remote pointer input, one JSON object per line: from the
// device's packet leaving the emulator (in a network namespace of its own)
// to the pointer event arriving at a test window, through Velaport's device
// link, its forwarding to VelaportService and the service's execution;
// against injecting the same move straight from this process. Both figures
// include the test window's report over a pipe. Goal: p99 under 5 ms.
// Run (as root): bash scripts/with-desktop.sh build/default/bin/input_latency_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_stats.h"
#include "input/desktop_test_support.h"
#include "platform/input.h"
#include "remote_input_stage.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 1000;
constexpr int kWarmUp = 50;

// Alternates between two positions so that every move is an event; times
// each move from inject() until the window reports it. Empty on a lost event.
std::vector<double> TimeMoves(RemoteInputStage& stage,
                              const std::function<void(uint16_t, uint16_t)>& inject) {
  const platform::ScreenRect& primary = stage.Primary();
  std::vector<double> samples;
  for (int i = 0; i < kWarmUp + kSamples; ++i) {
    const uint16_t n = (i % 2) ? 0x4000 : 0xC000;
    const std::string expected =
        "motion " + std::to_string(ExpectedPixel(n, primary.x, primary.width)) + " " +
        std::to_string(ExpectedPixel(n, primary.y, primary.height));
    const auto start = Clock::now();
    inject(n, n);
    if (!stage.Window().WaitFor(Is(expected), nullptr, std::chrono::seconds(5))) return {};
    if (i >= kWarmUp)
      samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

}  // namespace

int main() {
  RemoteInputStage stage;
  std::string why;
  if (!stage.Start(&why)) {
    std::printf("{\"bench\":\"input_latency\",\"skipped\":\"%s\"}\n", why.c_str());
    return 0;
  }
  const auto base = TimeMoves(stage, [](uint16_t x, uint16_t y) {
    platform::SendMouseInput(platform::kMouseEventMove | platform::kMouseEventAbsolute, x, y, 0);
  });
  const auto chain =
      TimeMoves(stage, [&](uint16_t x, uint16_t y) { stage.Device().SendPointer(0xA2, x, y); });
  if (chain.empty() || base.empty()) {
    std::printf("{\"bench\":\"input_latency\",\"error\":\"events lost\"}\n");
    return 1;
  }
  std::printf(
      "{\"bench\":\"input_latency\",\"path\":\"device_to_window\",\"samples\":%zu,"
      "\"p50_ms\":%.3f,\"p99_ms\":%.3f,\"max_ms\":%.3f,\"baseline\":\"XTest from this process\","
      "\"baseline_p50_ms\":%.3f,\"baseline_p99_ms\":%.3f,\"goal_p99_ms\":5}\n",
      chain.size(), Percentile(chain, 50), Percentile(chain, 99), chain.back(),
      Percentile(base, 50), Percentile(base, 99));
  return 0;
}
