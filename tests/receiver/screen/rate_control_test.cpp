/*
 * Checks the rate-control helpers against tables of cases. RateSettingsFor turns a bandwidth
 * budget into target, VBV maximum and VBV buffer sizes, and ReducedBandwidth steps a budget down.
 * HighDelayEvents keeps a list of high-delay samples that are merged or expired by their clock
 * times. Every case builds fresh state, so the cases do not depend on each other.
 */
#include "receiver/screen/rate_control.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RateCase {
  uint32_t kbps;
  int target, vbv_max, vbv_buffer;
};

// The expected values are the budget times 4.8 for target and buffer, and times 6.4 for the
// maximum, cut to integers. For example, 256 gives 1228.8 → 1228 and 1638.4 → 1638, and 1 gives 4
// and 6. Budgets above kMaxBandwidthKBps, even 4e9 where the product would not fit an int, give
// the capped settings.
TEST(RateSettings, FollowTheBudget) {
  const RateCase cases[] = {
      {1000, 4800, 6400, 4800},
      {500, 2400, 3200, 2400},
      {256, 1228, 1638, 1228},  // truncated products
      {1, 4, 6, 4},
      {kMaxBandwidthKBps, 600000, 800000, 600000},
      {4'000'000'000u, 600000, 800000, 600000},  // held at the top, never overflowing
  };
  for (const RateCase& c : cases) {
    RateSettings s = RateSettingsFor(c.kbps);
    EXPECT_EQ(s.target_kbit, c.target) << c.kbps;
    EXPECT_EQ(s.vbv_max_kbit, c.vbv_max) << c.kbps;
    EXPECT_EQ(s.vbv_buffer_kbit, c.vbv_buffer) << c.kbps;
  }
}

TEST(ReducedBandwidth, EightTenthsButNotBelow256) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {500, 400}, {400, 320}, {321, 256}, {320, 256}, {256, 256}, {100, 256}, {1001, 800}};
  for (auto [from, to] : cases) EXPECT_EQ(ReducedBandwidth(from), to) << from;
}

struct DelayCase {
  const char* name;
  std::vector<std::pair<uint64_t, uint64_t>> samples;  // (delay, clock)
  std::vector<std::pair<uint64_t, uint64_t>> held;
};

// A new event replaces the newest one when it is under 1.5 s after that newest one, not after the
// first. For example, 0 → 500 → 1500 ends as a single sample. Events whose age reaches 31 s
// against the latest clock are dropped from the front. At 40999 the sample at 0 is 40999 ms old
// and goes, while the one at 10000 is 30999 ms old and stays.
TEST(HighDelayEvents, ReplaceAndExpire) {
  const DelayCase cases[] = {
      {"low delays are not events", {{120, 0}, {50, 5000}}, {}},
      {"within 1.5 s the newest is replaced",
       {{150, 0}, {151, 500}, {152, 1500}},
       {{152, 1500}}},
      {"two seconds apart both stay", {{150, 0}, {160, 2000}}, {{150, 0}, {160, 2000}}},
      {"three seconds apart make three", {{150, 0}, {150, 3000}, {150, 6000}},
       {{150, 0}, {150, 3000}, {150, 6000}}},
      {"30.999 s old stays", {{200, 0}, {200, 30999}}, {{200, 0}, {200, 30999}}},
      {"31 s old expires", {{200, 0}, {200, 31000}}, {{200, 31000}}},
      {"expiry from the oldest only",
       {{200, 0}, {200, 10000}, {200, 30999}, {200, 40999}},
       {{200, 10000}, {200, 30999}, {200, 40999}}},
      {"a low delay changes nothing", {{150, 0}, {100, 500}}, {{150, 0}}},
  };
  for (const DelayCase& c : cases) {
    HighDelayEvents events;
    for (auto [delay, clock] : c.samples) events.Add(delay, clock);
    std::vector<std::pair<uint64_t, uint64_t>> held;
    // Converts to pairs so EXPECT_EQ can compare the whole list and print both sides on a
    // mismatch.
    for (const DelaySample& e : events.Events()) held.emplace_back(e.delay_ms, e.clock_ms);
    EXPECT_EQ(held, c.held) << c.name;
  }
}

}  // namespace
