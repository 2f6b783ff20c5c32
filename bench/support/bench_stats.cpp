/*
 * Gives the nearest-rank percentile, summaries of timing samples, the median time of a repeated
 * call, and one JSON line of round trips. Summarise and MedianMs both go through Percentile, so
 * every printed median follows the same ranking rule.
 */
#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  // Nearest rank is ceil(p/100 × n): for 5 values and p 50 that is ceil(2.5) = 3, the third sorted
  // value; p 0 gives rank 0, which takes the first.
  const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * values.size()));
  return values[std::min(rank == 0 ? 0 : rank - 1, values.size() - 1)];
}

SampleStats Summarise(std::vector<double> samples) {
  SampleStats stats;
  if (samples.empty()) return stats;
  // The sort makes front and back the minimum and maximum.
  std::sort(samples.begin(), samples.end());
  stats.median = Percentile(samples, 50);
  stats.p99 = Percentile(samples, 99);
  stats.min = samples.front();
  stats.max = samples.back();
  stats.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
  return stats;
}

double MedianMs(int repetitions, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    body();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
            .count());
  }
  // Zero repetitions leave no times, so this returns -1.
  return Percentile(std::move(times), 50);
}

void PrintRoundTrips(const char* name, const std::vector<double>& samples, int wanted) {
  const SampleStats s = Summarise(samples);
  std::printf(
      "{\"bench\":\"%s\",\"samples\":%zu,\"wanted\":%d,\"median_us\":%.1f,\"p99_us\":%.1f,"
      "\"min_us\":%.1f,\"max_us\":%.1f}\n",
      name, samples.size(), wanted, s.median, s.p99, s.min, s.max);
}
