/*
 * Drives LoadSampler with a scripted reader of processor times and checks the average that Stop
 * returns. Each sample is the user share of one interval in integer percent, and intervals with no
 * progress or with backwards counters add no sample. WaitForCalls polls the read count so each
 * test stops only after the sampler has consumed the script.
 */
#include "receiver/stats/load_sampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Hands out the scripted times in order, then repeats the last (no advance).
class ScriptedTimes {
 public:
  explicit ScriptedTimes(std::vector<platform::ProcessorTimes> script)
      : script_(std::move(script)) {}
  // Once the script runs out, the last entry repeats, so later intervals show no advance. The
  // script must not be empty.
  bool Read(platform::ProcessorTimes* times) {
    const size_t i = calls_++;
    *times = script_[std::min(i, script_.size() - 1)];
    return true;
  }
  size_t Calls() const { return calls_; }

 private:
  std::vector<platform::ProcessorTimes> script_;
  std::atomic<size_t> calls_{0};
};

// Gives up silently after 20 s without failing. The assertions that follow then report the
// problem.
void WaitForCalls(const ScriptedTimes& times, size_t calls) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (times.Calls() < calls && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(LoadSamplerTest, AveragesTheUserShareOfEachIntervalWithIntegerSteps) {
  // kernel counts idle time too: {idle, kernel, user}
  ScriptedTimes times({{0, 0, 0},
                       {0, 100, 50},     // 100 * 50 / 150 = 33
                       {0, 200, 150},    // 100 * 100 / 200 = 50
                       {0, 200, 150},    // nothing advanced: no sample
                       {0, 300, 150}});  // 0
  LoadSampler sampler([&](platform::ProcessorTimes* t) { return times.Read(t); }, 1);
  ASSERT_TRUE(sampler.Start());
  EXPECT_FALSE(sampler.Start());
  // Six reads are the five scripted ones plus one repeat, so every scripted interval has been
  // taken.
  WaitForCalls(times, 6);
  // Three samples count, and (33 + 50 + 0) / 3 = 27 in integer division.
  EXPECT_EQ(sampler.Stop(), (33 + 50 + 0) / 3);
  EXPECT_FALSE(sampler.IsRunning());
}

TEST(LoadSamplerTest, NoSampleGivesZeroAndStopWakesALongSleep) {
  ScriptedTimes times({{5, 5, 5}});
  LoadSampler sampler([&](platform::ProcessorTimes* t) { return times.Read(t); }, 3000000);
  ASSERT_TRUE(sampler.Start());
  WaitForCalls(times, 2);
  EXPECT_EQ(sampler.Stop(),
            0);  // would hang the test if the sleep were not woken
  // A sampler that was never started, even with a null reader, reports 0.
  EXPECT_EQ(LoadSampler(nullptr, 1).Stop(), 0);
}

TEST(LoadSamplerTest, CountersThatGoBackwardsGiveNoSample) {
  // The 100 → 50 step goes backwards and is skipped. Only 50 → 150 counts: 100 * 100 / (100 + 100)
  // = 50.
  ScriptedTimes times({{0, 100, 100}, {0, 50, 50}, {0, 150, 150}});
  LoadSampler sampler([&](platform::ProcessorTimes* t) { return times.Read(t); }, 1);
  ASSERT_TRUE(sampler.Start());
  WaitForCalls(times, 4);
  EXPECT_EQ(sampler.Stop(), 50);
}

}  // namespace
