// Order statistics and timing shared by the benchmarks: one definition of a
// percentile (nearest rank) behind every figure they print.
#pragma once

#include <functional>
#include <vector>

// The p-th percentile (0..100) of the values, nearest rank; -1 when there are
// none, which no measurement gives.
double Percentile(std::vector<double> values, double p);

struct SampleStats {
  double median = 0;
  double p99 = 0;
  double min = 0;
  double max = 0;
  double mean = 0;
};

// All zero when there are no samples.
SampleStats Summarise(std::vector<double> samples);

// Milliseconds per call of body: the median over `repetitions` calls.
double MedianMs(int repetitions, const std::function<void()>& body);

// One JSON line of round trips in microseconds: the name, how many samples
// came of how many wanted, and their median, p99, minimum and maximum.
void PrintRoundTrips(const char* name, const std::vector<double>& samples, int wanted);
