/*
 * Sorts a copy of the samples once and reads the median, p99, minimum and maximum from it; the
 * mean is the plain average. An empty vector gives all zeros. PrintRoundTrips summarises through
 * Summarise and writes one JSON line.
 */
#include "bench_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

SampleStats Summarise(std::vector<double> samples) {
  SampleStats stats;
  if (samples.empty()) return stats;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    // Nearest rank. With 10 samples, q=0.5 gives ceil(5)-1 = index 4; the min below guards against
    // an index past the end.
    size_t index = static_cast<size_t>(std::ceil(q * samples.size())) - 1;
    return samples[std::min(index, samples.size() - 1)];
  };
  stats.median = at(0.5);
  stats.p99 = at(0.99);
  stats.min = samples.front();
  stats.max = samples.back();
  stats.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
  return stats;
}

void PrintRoundTrips(const char* name, const std::vector<double>& samples, int wanted) {
  SampleStats s = Summarise(samples);
  std::printf(
      "{\"bench\":\"%s\",\"samples\":%zu,\"wanted\":%d,\"median_us\":%.1f,\"p99_us\":%.1f,"
      "\"min_us\":%.1f,\"max_us\":%.1f}\n",
      name, samples.size(), wanted, s.median, s.p99, s.min, s.max);
}
